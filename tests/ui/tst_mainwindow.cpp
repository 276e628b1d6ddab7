// The main window: its definition, creation and activation, Exit and closing, and the windows it opens.

#include "ui_test_support.h"

#include "ui/debug_window.h"
#include "ui/focus_tracker.h"
#include "ui/forms.h"
#include "ui/information_window.h"
#include "ui/main_window.h"
#include "ui/memory_editor.h"
#include "ui/picture_view.h"
#include "ui/window_timer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTest>

#include <map>

using vessa::test::child;
using vessa::test::itemOf;
using vessa::test::linesOf;
using vessa::test::memoOf;
using vessa::test::pictureOf;
using vessa::test::timerOf;
using vessa::test::typeLine;
using vessa::test::UiFixture;
using vessa::test::writeMemory;

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void windowDefinition();
    void layoutAtDesignedSize_data();
    void layoutAtDesignedSize();
    void resizingKeepsDockedSizes();
    void systemMenu();
    void controlsAtCreation();

    void creation_data();
    void creation();
    void speakingWithoutVoice();

    void exit_data();
    void exit();
    void exitWhenSavingFails();
    void exitWhenSpeakingFails();
    void closingSavesNothing();
    void memoryItemSavesBeforeTheEditor();
    void otherWindowsOpen_data();
    void otherWindowsOpen();
    void activation_data();
    void activation();
};

// --- Definition ---------------------------------------------------------------------------------------------------

void TestMainWindow::windowDefinition() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    QCOMPARE(form->windowTitle(), QStringLiteral("Vessa (V1.53)"));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->pos(), QPoint(315, 126));
    QCOMPARE(form->centralWidget()->size(), QSize(617, 312));
    QVERIFY(!form->menuBar()->isNativeMenuBar());
}

void TestMainWindow::layoutAtDesignedSize_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QSize>("size");

    QTest::newRow("Panel1") << "Panel1" << QSize(144, 312);
    QTest::newRow("Panel5") << "Panel5" << QSize(142, 232);
    QTest::newRow("Image1") << "Image1" << QSize(142, 232);
    QTest::newRow("Panel6") << "Panel6" << QSize(142, 71);
    QTest::newRow("Panel7") << "Panel7" << QSize(140, 27);
    QTest::newRow("Panel2") << "Panel2" << QSize(466, 312);
    QTest::newRow("Panel3") << "Panel3" << QSize(464, 154);
    QTest::newRow("Memo1") << "Memo1" << QSize(462, 152);
    QTest::newRow("Panel4") << "Panel4" << QSize(464, 151);
    QTest::newRow("Memo2") << "Memo2" << QSize(462, 149);
}

void TestMainWindow::layoutAtDesignedSize() {
    QFETCH(QString, control);
    QFETCH(QSize, size);

    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(child<QWidget>(*form, control.toLatin1().constData()).size(), size);
}

void TestMainWindow::resizingKeepsDockedSizes() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->resize(form->size() + QSize(200, 100));
    QTRY_COMPARE(form->centralWidget()->size(), QSize(817, 412));

    QCOMPARE(child<QWidget>(*form, "Panel1").width(), 144);
    QCOMPARE(child<QWidget>(*form, "Panel5").height(), 232);
    QCOMPARE(child<QWidget>(*form, "Panel3").height(), 154);
    QCOMPARE(child<QWidget>(*form, "Panel7").height(), 27);
    QCOMPARE(child<QWidget>(*form, "Panel2").size(), QSize(666, 412));
    QCOMPARE(child<QWidget>(*form, "Panel4").height(), 412 - 2 - 154 - 5);
    QCOMPARE(child<QWidget>(*form, "Image1").size(), QSize(142, 232));

    // The splitters move the boundaries; the picture follows its panel.
    child<QSplitter>(*form, "Splitter1").setSizes({200, 610});
    QTRY_COMPARE(child<QWidget>(*form, "Image1").width(), 198);
    QCOMPARE(child<QSplitter>(*form, "Splitter1").handleWidth(), 7);
    QCOMPARE(child<QSplitter>(*form, "Splitter3").handleWidth(), 7);
    QCOMPARE(child<QSplitter>(*form, "Splitter2").handleWidth(), 5);
}

void TestMainWindow::systemMenu() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    const QList<QAction*> bar = child<QMenuBar>(*form, "MainMenu1").actions();
    QCOMPARE(bar.size(), 1);
    auto& system = child<QMenu>(*form, "MenuItem2");
    QCOMPARE(bar.front(), system.menuAction());
    QCOMPARE(system.title(), QStringLiteral("System"));

    QStringList names;
    QStringList captions;
    QStringList checks;
    for (const QAction* action : system.actions()) {
        names << action->objectName();
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        checks << (!action->isCheckable() ? "none" : action->isChecked() ? "set" : "clear");
    }
    QCOMPARE(names, (QStringList{"MenuItem4", "MenuItem6", "MenuItem3", "MenuItem5", "N1", "MenuItem1"}));
    QCOMPARE(captions, (QStringList{"Memory", "Speech", "Random Messages", "About", "-", "Exit"}));
    QCOMPARE(checks, (QStringList{"none", "set", "clear", "none", "none", "none"}));
}

void TestMainWindow::controlsAtCreation() {
    UiFixture fixture;
    fixture.writeJpeg(QStringLiteral("vessa0.jpg"), 20, 30, Qt::blue);
    auto form = fixture.makeMainWindow();

    QCOMPARE(memoOf(*form, "Memo1").toPlainText(), QStringLiteral("Messages will appear here."));
    QCOMPARE(memoOf(*form, "Memo2").toPlainText(), QStringLiteral("Type your messages here."));
    for (const char* name : {"Memo1", "Memo2"}) {
        const QPlainTextEdit& box = memoOf(*form, name);
        QCOMPARE(box.font().family(), QStringLiteral("Segoe UI"));
        QCOMPARE(box.font().pixelSize(), 16);
        QCOMPARE(box.lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(!box.isReadOnly());
    }
    QCOMPARE(memoOf(*form, "Memo1").verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(memoOf(*form, "Memo2").verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    const auto& button = child<QPushButton>(*form, "Button1");
    QCOMPARE(button.text(), QStringLiteral("Convert data"));
    QCOMPARE(button.geometry(), QRect(8, 20, 121, 29));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QVERIFY(!button.isVisible());

    struct Expected {
        const char* name;
        int interval;
        bool enabled;
    };
    for (const Expected& timer : {Expected{"Timer1", 500, true}, Expected{"Timer2", 6000, false},
                                  Expected{"Timer3", 6000, false}, Expected{"Timer4", 3600000, false}}) {
        QCOMPARE(timerOf(*form, timer.name).interval(), timer.interval);
        QCOMPARE(timerOf(*form, timer.name).enabled(), timer.enabled);
    }
}

// --- Creation -----------------------------------------------------------------------------------------------------

void TestMainWindow::creation_data() {
    QTest::addColumn<QString>("defaultPicture"); // "jpeg", "png" or "" for none
    QTest::addColumn<bool>("logPresent");
    QTest::addColumn<bool>("voiceFails");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QByteArray>("logAfter"); // "-" when there is no log.txt

    const QSize builtIn(211, 302);
    QTest::newRow("everything present") << "jpeg" << true << false << QStringList{} << QSize(20, 30)
                                        << QByteArray("earlier turn\r\n");
    QTest::newRow("log missing: made empty")
        << "jpeg" << false << false << QStringList{} << QSize(20, 30) << QByteArray("");
    QTest::newRow("default picture missing")
        << "" << false << false << QStringList{"Unable to open file \"vessa0.jpg\": No such file or directory"}
        << builtIn << QByteArray("-");
    QTest::newRow("default picture not a JPEG")
        << "png" << false << false << QStringList{"Not a JPEG file: starts with 0x89 0x50"} << builtIn
        << QByteArray("-");
    QTest::newRow("voice cannot be made")
        << "jpeg" << false << true << QStringList{"No voice here"} << builtIn << QByteArray("-");
}

void TestMainWindow::creation() {
    QFETCH(QString, defaultPicture);
    QFETCH(bool, logPresent);
    QFETCH(bool, voiceFails);
    QFETCH(QStringList, messages);
    QFETCH(QSize, pictureSize);
    QFETCH(QByteArray, logAfter);

    UiFixture fixture;
    if (defaultPicture == "jpeg") {
        fixture.writeJpeg(QStringLiteral("vessa0.jpg"), 20, 30, Qt::blue);
    } else if (defaultPicture == "png") {
        fixture.writePng(QStringLiteral("vessa0.jpg"), 20, 30);
    }
    if (logPresent) {
        fixture.writeFile(QStringLiteral("log.txt"), "earlier turn\r\n");
    }
    if (voiceFails) {
        fixture.speakerCreationFailure = QStringLiteral("No voice here");
    }

    auto form = fixture.makeMainWindow();

    QCOMPARE(fixture.presenter.messages, messages);
    QCOMPARE(pictureOf(*form).picture().size(), pictureSize);
    QCOMPARE(bool(SPVOICE), !voiceFails);
    if (logAfter == "-") {
        QVERIFY(!fixture.exists(QStringLiteral("log.txt")));
    } else {
        QCOMPARE(fixture.readFile(QStringLiteral("log.txt")), logAfter);
    }
    // Whatever failed, the window was built and its greeting timer counts.
    QVERIFY(timerOf(*form, "Timer1").enabled());
}

void TestMainWindow::speakingWithoutVoice() {
    UiFixture fixture;
    fixture.speakerCreationFailure = QStringLiteral("No voice here");
    auto form = fixture.makeMainWindow();
    fixture.presenter.messages.clear();
    form->FormActivate();

    itemOf(*form, "MenuItem1").trigger();
    QCOMPARE(fixture.presenter.messages, QStringList{"Invalid variant operation"});
    QVERIFY(fixture.exitCodes.empty());

    // Clearing the Speech switch stops the failures.
    itemOf(*form, "MenuItem6").trigger();
    itemOf(*form, "MenuItem1").trigger();
    QCOMPARE(fixture.presenter.messages.size(), 1);
    QCOMPARE(fixture.exitCodes, std::vector{0});
}

// --- Ending, saving and activation --------------------------------------------------------------------------------

void TestMainWindow::exit_data() {
    QTest::addColumn<bool>("speech");
    QTest::newRow("speech on") << true;
    QTest::newRow("speech off") << false;
}

void TestMainWindow::exit() {
    QFETCH(bool, speech);

    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    timerOf(*form, "Timer1").setEnabled(true);
    form->FormActivate();
    if (!speech) {
        itemOf(*form, "MenuItem6").trigger();
    }
    typeLine(memoOf(*form, "Memo2"), QStringLiteral("who are you"));
    fixture.speech->spoken.clear();

    itemOf(*form, "MenuItem1").trigger();

    QCOMPARE(memoOf(*form, "Memo1").toPlainText(), QStringLiteral("Thank you for chatting, good bye for now."));
    const std::vector<std::string> farewell{"Thank you for chatting, good bye for now."};
    QCOMPARE(fixture.speech->spoken, speech ? farewell : std::vector<std::string>{});
    QVERIFY(!timerOf(*form, "Timer1").enabled());
    QVERIFY(!timerOf(*form, "Timer2").enabled());
    const QStringList saved = linesOf(fixture.readFile(QStringLiteral("memory.txt")));
    QCOMPARE(saved.size(), 21); // the seed lines twice (memory2.txt was missing) and the learned line
    QCOMPARE(saved.back(), QStringLiteral("who are you ~ i am vessa"));
    QCOMPARE(fixture.exitCodes, std::vector{0});
    QVERIFY(!SPVOICE);
}

void TestMainWindow::exitWhenSavingFails() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    typeLine(memoOf(*form, "Memo2"), QStringLiteral("who are you"));
    // The save cannot put a file where a folder stands.
    QVERIFY(QFile::remove(fixture.path(QStringLiteral("memory.txt"))));
    QVERIFY(QDir(fixture.path(QString())).mkdir(QStringLiteral("memory.txt")));

    itemOf(*form, "MenuItem1").trigger();

    QCOMPARE(fixture.presenter.messages.size(), 1);
    QVERIFY(fixture.presenter.messages.front().contains(QStringLiteral("memory.txt")));
    QVERIFY(fixture.exitCodes.empty());
    QCOMPARE(memoOf(*form, "Memo1").toPlainText(), QStringLiteral("Thank you for chatting, good bye for now."));
    QVERIFY(!timerOf(*form, "Timer1").enabled());
    QVERIFY(!timerOf(*form, "Timer2").enabled());
}

void TestMainWindow::exitWhenSpeakingFails() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    timerOf(*form, "Timer1").setEnabled(true);
    form->FormActivate();
    const QByteArray memoryBefore = fixture.readFile(QStringLiteral("memory.txt"));
    typeLine(memoOf(*form, "Memo2"), QStringLiteral("who are you"));
    fixture.speech->failing = true;

    itemOf(*form, "MenuItem1").trigger();

    QCOMPARE(fixture.presenter.messages, QStringList{"The sound output cannot be opened"});
    QVERIFY(fixture.exitCodes.empty());
    QCOMPARE(fixture.readFile(QStringLiteral("memory.txt")), memoryBefore);
    QVERIFY(timerOf(*form, "Timer1").enabled());
}

void TestMainWindow::closingSavesNothing() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->FormActivate();
    const QByteArray memoryBefore = fixture.readFile(QStringLiteral("memory.txt"));
    typeLine(memoOf(*form, "Memo2"), QStringLiteral("who are you"));
    fixture.speech->spoken.clear();

    QVERIFY(form->close());

    QCOMPARE(fixture.readFile(QStringLiteral("memory.txt")), memoryBefore);
    QVERIFY(fixture.speech->spoken.empty());
    QVERIFY(fixture.exitCodes.empty());
    QVERIFY(fixture.presenter.messages.isEmpty());
}

void TestMainWindow::memoryItemSavesBeforeTheEditor() {
    UiFixture fixture;
    writeMemory(fixture, {"hello ~ hi"});
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    typeLine(memoOf(*form, "Memo2"), QStringLiteral("hello"));

    itemOf(*form, "MenuItem4").trigger();

    QCOMPARE(linesOf(fixture.readFile(QStringLiteral("memory.txt"))), (QStringList{"hello ~ hi", "hello ~ hi"}));
}

void TestMainWindow::otherWindowsOpen_data() {
    QTest::addColumn<QString>("opener"); // a menu item, or Panel7
    QTest::addColumn<int>("window");     // 2, 3 or 4 for Form2, Form3, Form4

    QTest::newRow("Memory: memory editor") << "MenuItem4" << 2;
    QTest::newRow("About: information window") << "MenuItem5" << 3;
    QTest::newRow("bottom strip: debug window") << "Panel7" << 4;
}

void TestMainWindow::otherWindowsOpen() {
    QFETCH(QString, opener);
    QFETCH(int, window);

    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    vessa::ui::MemoryEditor editor;
    vessa::ui::InformationWindow information;
    vessa::ui::DebugWindow debug;
    Form2 = &editor;
    Form3 = &information;
    Form4 = &debug;
    const auto resetForms = qScopeGuard([] {
        Form2 = nullptr;
        Form3 = nullptr;
        Form4 = nullptr;
    });

    if (opener == "Panel7") {
        QTest::mouseClick(&child<QFrame>(*form, "Panel7"), Qt::LeftButton);
    } else {
        itemOf(*form, opener.toLatin1().constData()).trigger();
    }

    QCOMPARE(editor.isVisible(), window == 2);
    QCOMPARE(information.isVisible(), window == 3);
    QCOMPARE(debug.isVisible(), window == 4);
    // Not modal: the main window stays usable.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestMainWindow::activation_data() {
    QTest::addColumn<QString>("awayTo");
    QTest::addColumn<bool>("reloads");

    QTest::newRow("another of our windows") << "form3" << true;
    QTest::newRow("another application") << "nowhere" << false;
    QTest::newRow("an error box") << "box" << false;
    QTest::newRow("the menu") << "popup" << false;
}

void TestMainWindow::activation() {
    QFETCH(QString, awayTo);
    QFETCH(bool, reloads);

    UiFixture fixture;
    writeMemory(fixture, {"who are you s=bio.sbj ~ i am vessa"});
    auto form = fixture.makeStartedMainWindow();
    QWidget form3;
    QMessageBox box;
    QMenu popup;
    for (QWidget* widget :
         {static_cast<QWidget*>(form.get()), &form3, static_cast<QWidget*>(&box), static_cast<QWidget*>(&popup)}) {
        widget->winId();
    }
    auto& tracker = vessa::ui::FocusTracker::instance();
    tracker.reset();
    tracker.registerForm(form.get(), [&] { form->FormActivate(); });
    tracker.registerForm(&form3, {});

    tracker.focusWindowChanged(form->windowHandle());
    QCOMPARE(form->engine().memory().size(), std::size_t{1});
    typeLine(memoOf(*form, "Memo2"), QStringLiteral("who are you"));
    QCOMPARE(form->engine().subject(), std::string("s=bio.sbj"));

    const std::map<QString, QWindow*> away{{"form3", form3.windowHandle()},
                                           {"nowhere", nullptr},
                                           {"box", box.windowHandle()},
                                           {"popup", popup.windowHandle()}};
    tracker.focusWindowChanged(away.at(awayTo));
    tracker.focusWindowChanged(form->windowHandle());

    QCOMPARE(form->engine().memory().size(), std::size_t{reloads ? 1u : 2u});
    QCOMPARE(form->engine().subject(), std::string(reloads ? "" : "s=bio.sbj"));
    QVERIFY(fixture.presenter.messages.isEmpty());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
