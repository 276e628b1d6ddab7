// Which moves of the keyboard focus count as activating one of our windows.

#include "ui/focus_tracker.h"

#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <map>

using vessa::ui::FocusTracker;

class TestFocusTracker : public QObject {
    Q_OBJECT
private slots:
    void init();
    void focusMoves_data();
    void focusMoves();
    void followsTheApplicationsFocusWindow();
};

// The tracker is one instance shared by the whole process. QTest calls init() before each test
// function and each data row, so no row starts with the window that the row before it left as the
// last one active.
void TestFocusTracker::init() {
    FocusTracker::instance().reset();
}

// The rule behind the counts: a registered window is activated when focus reaches it and the last
// registered window to have focus was a different one. Unregistered windows and null leave that
// last window as it was. So main, other, null, main gives main 1, other 1, nothing, main 2.
void TestFocusTracker::focusMoves_data() {
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<int>("mainActivations");
    QTest::addColumn<int>("otherActivations");

    QTest::newRow("start-up") << QStringList{"main"} << 1 << 0;
    QTest::newRow("menu popup and back") << QStringList{"main", "popup", "main"} << 1 << 0;
    QTest::newRow("message box and back") << QStringList{"main", "msgbox", "main"} << 1 << 0;
    QTest::newRow("other application and back") << QStringList{"main", "null", "main"} << 1 << 0;
    QTest::newRow("same window again") << QStringList{"main", "main"} << 1 << 0;
    QTest::newRow("to another window and back") << QStringList{"main", "other", "main"} << 2 << 1;
    QTest::newRow("other closed, focus nowhere, then main") << QStringList{"main", "other", "null", "main"} << 2 << 1;
    QTest::newRow("message box over the other window") << QStringList{"main", "other", "msgbox", "other"} << 1 << 1;
    QTest::newRow("other window first") << QStringList{"other", "main"} << 1 << 1;
    QTest::newRow("back and forth") << QStringList{"main", "other", "main", "other", "main"} << 3 << 2;
}

void TestFocusTracker::focusMoves() {
    QFETCH(QStringList, moves);
    QFETCH(int, mainActivations);
    QFETCH(int, otherActivations);

    QWidget main;
    QWidget other;
    QWidget popup(nullptr, Qt::Popup);
    QMessageBox box;
    // Native windows without showing them: the tracker is fed directly, not by the platform.
    for (QWidget* widget : {&main, &other, &popup, static_cast<QWidget*>(&box)}) {
        // winId() forces the native window into being; before that windowHandle() returns null,
        // and every name in the map would mean the same as "null".
        widget->winId();
    }
    std::map<QString, QWindow*> windows{{"main", main.windowHandle()},
                                        {"other", other.windowHandle()},
                                        {"popup", popup.windowHandle()},
                                        {"msgbox", box.windowHandle()},
                                        {"null", nullptr}};
    int mainCount = 0;
    int otherCount = 0;
    auto& tracker = FocusTracker::instance();
    // Only these two are registered. The popup and the message box stay unknown to the tracker,
    // which is what their rows test.
    tracker.registerWindow(&main, [&] { ++mainCount; });
    tracker.registerWindow(&other, [&] { ++otherCount; });

    for (const QString& move : moves) {
        // at() throws on a misspelt name, where operator[] would insert a null window and quietly
        // test something else.
        tracker.focusWindowChanged(windows.at(move));
    }
    QCOMPARE(mainCount, mainActivations);
    QCOMPARE(otherCount, otherActivations);
}

// Here nothing is fed by hand: real focus changes must reach the tracker, with the same counts as
// the row "to another window and back".
void TestFocusTracker::followsTheApplicationsFocusWindow() {
    QWidget main;
    QWidget other;
    int mainCount = 0;
    int otherCount = 0;
    auto& tracker = FocusTracker::instance();
    tracker.registerWindow(&main, [&] { ++mainCount; });
    tracker.registerWindow(&other, [&] { ++otherCount; });

    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QCOMPARE(mainCount, 1);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(otherCount, 1);
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QCOMPARE(mainCount, 2);
}

QTEST_MAIN(TestFocusTracker)
#include "tst_focustracker.moc"
