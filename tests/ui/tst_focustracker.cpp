// Which moves of the keyboard focus count as activating one of our forms.

#include "ui/focus_tracker.h"

#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <map>

using vessa::ui::FocusTracker;

// Feeds the tracker window changes by hand, row by row, then checks with real windows that it also
// hears of them from the application.
class TestFocusTracker : public QObject {
    Q_OBJECT
private slots:
    void init();
    void focusMoves_data();
    void focusMoves();
    void followsTheApplicationsFocusWindow();
};

// QtTest runs this before each test function and each data row. The tracker is a single shared
// instance, so the form last active in one row could otherwise change the counts of the next.
void TestFocusTracker::init() {
    FocusTracker::instance().reset();
}

void TestFocusTracker::focusMoves_data() {
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<int>("mainActivations");
    QTest::addColumn<int>("form3Activations");

    QTest::newRow("start-up") << QStringList{"main"} << 1 << 0;
    QTest::newRow("menu popup and back") << QStringList{"main", "popup", "main"} << 1 << 0;
    // Windows that were never registered do not count as leaving the form, so coming back to main
    // is no second activation.
    QTest::newRow("message box and back") << QStringList{"main", "msgbox", "main"} << 1 << 0;
    QTest::newRow("other application and back") << QStringList{"main", "null", "main"} << 1 << 0;
    QTest::newRow("same form again") << QStringList{"main", "main"} << 1 << 0;
    // Only a change from one registered form to another counts: main gives 1, form3 gives 1, and
    // main again gives 2 because form3 was the last form active.
    QTest::newRow("to Form3 and back") << QStringList{"main", "form3", "main"} << 2 << 1;
    // Focus going nowhere does not make the tracker forget form3, so main still counts as a
    // change.
    QTest::newRow("Form3 closed, focus nowhere, then main") << QStringList{"main", "form3", "null", "main"} << 2 << 1;
    QTest::newRow("message box over Form3") << QStringList{"main", "form3", "msgbox", "form3"} << 1 << 1;
    QTest::newRow("Form3 first") << QStringList{"form3", "main"} << 1 << 1;
    QTest::newRow("back and forth") << QStringList{"main", "form3", "main", "form3", "main"} << 3 << 2;
}

void TestFocusTracker::focusMoves() {
    QFETCH(QStringList, moves);
    QFETCH(int, mainActivations);
    QFETCH(int, form3Activations);

    QWidget main;
    QWidget form3;
    QWidget popup(nullptr, Qt::Popup);
    QMessageBox box;
    // Native windows without showing them: the tracker is fed directly, not by the platform.
    for (QWidget* widget : {&main, &form3, &popup, static_cast<QWidget*>(&box)}) {
        widget->winId();
    }
    // windowHandle() is null until a widget has its native window, so this table has to be built
    // after the winId() calls above.
    std::map<QString, QWindow*> windows{{"main", main.windowHandle()},
                                        {"form3", form3.windowHandle()},
                                        {"popup", popup.windowHandle()},
                                        {"msgbox", box.windowHandle()},
                                        {"null", nullptr}};
    int mainCount = 0;
    int form3Count = 0;
    auto& tracker = FocusTracker::instance();
    tracker.registerForm(&main, [&] { ++mainCount; });
    tracker.registerForm(&form3, [&] { ++form3Count; });

    for (const QString& move : moves) {
        // at() throws for a name missing from the table, so a misspelt move cannot pass as a null
        // window.
        tracker.focusWindowChanged(windows.at(move));
    }
    QCOMPARE(mainCount, mainActivations);
    QCOMPARE(form3Count, form3Activations);
}

void TestFocusTracker::followsTheApplicationsFocusWindow() {
    QWidget main;
    QWidget form3;
    int mainCount = 0;
    int form3Count = 0;
    auto& tracker = FocusTracker::instance();
    tracker.registerForm(&main, [&] { ++mainCount; });
    tracker.registerForm(&form3, [&] { ++form3Count; });

    main.show();
    // Activation arrives through the event loop, so each count is read only after waiting for the
    // window to become active.
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QCOMPARE(mainCount, 1);
    form3.show();
    form3.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form3));
    QCOMPARE(form3Count, 1);
    // The same path as the "to Form3 and back" row, this time without calling focusWindowChanged
    // directly.
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QCOMPARE(mainCount, 2);
}

QTEST_MAIN(TestFocusTracker)
#include "tst_focustracker.moc"
