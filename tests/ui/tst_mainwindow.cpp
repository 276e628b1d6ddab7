// The main window: its definition, creation and activation, Exit and closing, and the windows it opens.

#include "ui_test_support.h"

#include "ui/debug_window.h"
#include "ui/focus_tracker.h"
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
#include <QSplitter>
#include <QTest>

#include <map>

using vessa::test::child;
using vessa::test::itemOf;
using vessa::test::linesOf;
using vessa::test::pictureOf;
using vessa::test::textBoxOf;
using vessa::test::timerOf;
using vessa::test::typeLine;
using vessa::test::UiFixture;
using vessa::test::writeMemory;

// Each test builds its own UiFixture and a main window in it. The fixture stands in for the
// surroundings: it records error messages, spoken lines and exit codes, so a test can trigger Exit
// and go on to look at the results.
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
    auto mainWindow = fixture.makeStartedMainWindow();
    QCOMPARE(mainWindow->windowTitle(), QStringLiteral("Vessa (V1.53)"));
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow.get()));
    QCOMPARE(mainWindow->pos(), QPoint(315, 126));
    // The designed size is that of the central widget; the window itself is taller by its menu
    // bar.
    QCOMPARE(mainWindow->centralWidget()->size(), QSize(617, 312));
    // A native menu bar may be shown outside the window, which would change the layout measured
    // here.
    QVERIFY(!mainWindow->menuBar()->isNativeMenuBar());
}

// The sizes fit together. Across, 144 + 7 for the splitter handle + 466 = 617. Down the left
// column, 232 + 7 + 71 = 310, and down the right, 154 + 5 + 151 = 310, each 2 less than the height
// of 312 for a border of one pixel on either side. The transcript and input box are again 2
// smaller than their panels, while the picture fills its panel. Changing one size means changing
// its neighbours too.
void TestMainWindow::layoutAtDesignedSize_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QSize>("size");

    QTest::newRow("leftColumn") << "leftColumn" << QSize(144, 312);
    QTest::newRow("picturePanel") << "picturePanel" << QSize(142, 232);
    QTest::newRow("picture") << "picture" << QSize(142, 232);
    QTest::newRow("lowerLeftPanel") << "lowerLeftPanel" << QSize(142, 71);
    QTest::newRow("debugStrip") << "debugStrip" << QSize(140, 27);
    QTest::newRow("rightColumn") << "rightColumn" << QSize(466, 312);
    QTest::newRow("transcriptPanel") << "transcriptPanel" << QSize(464, 154);
    QTest::newRow("transcript") << "transcript" << QSize(462, 152);
    QTest::newRow("inputPanel") << "inputPanel" << QSize(464, 151);
    QTest::newRow("inputBox") << "inputBox" << QSize(462, 149);
}

void TestMainWindow::layoutAtDesignedSize() {
    QFETCH(QString, control);
    QFETCH(QSize, size);

    UiFixture fixture;
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->show();
    // The layouts get their final sizes only once the window is shown, so measuring earlier would
    // give other numbers.
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow.get()));
    QCOMPARE(child<QWidget>(*mainWindow, control.toLatin1().constData()).size(), size);
}

// Growing the window by 200 by 100 must go wholly to the right column and, within it, to the input
// panel. The left column, the picture, the transcript and the debug strip keep their sizes.
void TestMainWindow::resizingKeepsDockedSizes() {
    UiFixture fixture;
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow.get()));
    mainWindow->resize(mainWindow->size() + QSize(200, 100));
    // The window system may apply a resize later, so the check is retried until the new size, 617
    // + 200 by 312 + 100, has arrived.
    QTRY_COMPARE(mainWindow->centralWidget()->size(), QSize(817, 412));

    QCOMPARE(child<QWidget>(*mainWindow, "leftColumn").width(), 144);
    QCOMPARE(child<QWidget>(*mainWindow, "picturePanel").height(), 232);
    QCOMPARE(child<QWidget>(*mainWindow, "transcriptPanel").height(), 154);
    QCOMPARE(child<QWidget>(*mainWindow, "debugStrip").height(), 27);
    // 817 - 144 - 7 = 666 wide, at the full height.
    QCOMPARE(child<QWidget>(*mainWindow, "rightColumn").size(), QSize(666, 412));
    // The height less the border, the transcript panel and the splitter handle: 251, which is 100
    // more than the designed 151.
    QCOMPARE(child<QWidget>(*mainWindow, "inputPanel").height(), 412 - 2 - 154 - 5);
    QCOMPARE(child<QWidget>(*mainWindow, "picture").size(), QSize(142, 232));

    // The splitters move the boundaries; the picture follows its panel.
    child<QSplitter>(*mainWindow, "columnSplitter").setSizes({200, 610});
    // The sizes set above add up to 810, which is 817 less the handle of 7, so the splitter need
    // not rescale them. The picture is then 200 - 2 = 198 wide.
    QTRY_COMPARE(child<QWidget>(*mainWindow, "picture").width(), 198);
    QCOMPARE(child<QSplitter>(*mainWindow, "columnSplitter").handleWidth(), 7);
    QCOMPARE(child<QSplitter>(*mainWindow, "leftSplitter").handleWidth(), 7);
    QCOMPARE(child<QSplitter>(*mainWindow, "rightSplitter").handleWidth(), 5);
}

void TestMainWindow::systemMenu() {
    UiFixture fixture;
    auto mainWindow = fixture.makeStartedMainWindow();
    const QList<QAction*> bar = child<QMenuBar>(*mainWindow, "mainMenu").actions();
    QCOMPARE(bar.size(), 1);
    auto& system = child<QMenu>(*mainWindow, "systemMenu");
    // The only entry of the bar is the System menu's own action, not a plain item of the same
    // name.
    QCOMPARE(bar.front(), system.menuAction());
    QCOMPARE(system.title(), QStringLiteral("System"));

    QStringList names;
    QStringList captions;
    QStringList checks;
    // Each property is gathered into a list of its own, so one comparison covers the number of
    // items, their order and their values. The separator stands as "-" among the captions.
    for (const QAction* action : system.actions()) {
        names << action->objectName();
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        checks << (!action->isCheckable() ? "none" : action->isChecked() ? "set" : "clear");
    }
    QCOMPARE(names, (QStringList{"memoryAction", "speechAction", "randomMessagesAction", "aboutAction", "exitSeparator",
                                 "exitAction"}));
    QCOMPARE(captions, (QStringList{"Memory", "Speech", "Random Messages", "About", "-", "Exit"}));
    QCOMPARE(checks, (QStringList{"none", "set", "clear", "none", "none", "none"}));
}

// Uses makeMainWindow() and no activation, so the texts and timers are seen just as construction
// leaves them.
void TestMainWindow::controlsAtCreation() {
    UiFixture fixture;
    fixture.writeJpeg(QStringLiteral("vessa0.jpg"), 20, 30, Qt::blue);
    auto mainWindow = fixture.makeMainWindow();

    QCOMPARE(textBoxOf(*mainWindow, "transcript").toPlainText(), QStringLiteral("Messages will appear here."));
    QCOMPARE(textBoxOf(*mainWindow, "inputBox").toPlainText(), QStringLiteral("Type your messages here."));
    for (const char* name : {"transcript", "inputBox"}) {
        const QPlainTextEdit& box = textBoxOf(*mainWindow, name);
        // QFont::family() gives the family that was asked for, not the one found, so this holds on
        // machines without that font.
        QCOMPARE(box.font().family(), QStringLiteral("Segoe UI"));
        QCOMPARE(box.font().pixelSize(), 16);
        QCOMPARE(box.lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(!box.isReadOnly());
    }
    QCOMPARE(textBoxOf(*mainWindow, "transcript").verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(textBoxOf(*mainWindow, "inputBox").verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    const auto& button = child<QPushButton>(*mainWindow, "convertDataButton");
    QCOMPARE(button.text(), QStringLiteral("Convert data"));
    QCOMPARE(button.geometry(), QRect(8, 20, 121, 29));
    // A child of a hidden window is never visible, so the window must be shown before the check
    // that the button is hidden means anything.
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow.get()));
    QVERIFY(!button.isVisible());

    struct Expected {
        const char* name;
        int interval;
        bool enabled;
    };
    // Only the greeting timer runs from the start; the other three have their intervals set but
    // wait to be enabled.
    for (const Expected& timer :
         {Expected{"greetingTimer", 500, true}, Expected{"randomMessageTimer", 6000, false},
          Expected{"subjectExpiryTimer", 6000, false}, Expected{"hourlySaveTimer", 3600000, false}}) {
        QCOMPARE(timerOf(*mainWindow, timer.name).interval(), timer.interval);
        QCOMPARE(timerOf(*mainWindow, timer.name).enabled(), timer.enabled);
    }
}

// --- Creation -----------------------------------------------------------------------------------------------------

void TestMainWindow::creation_data() {
    // The rows show the order of creation: voice, then default picture, then log.txt. The first
    // failure ends the rest. A missing picture leaves the voice made but no log; a missing voice
    // leaves the built-in picture, although a good vessa0.jpg is there, and no log. A new step in
    // creation needs its place in this chain.
    QTest::addColumn<QString>("defaultPicture"); // "jpeg", "png" or "" for none
    QTest::addColumn<bool>("logPresent");
    QTest::addColumn<bool>("voiceFails");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QByteArray>("logAfter"); // "-" when there is no log.txt

    // The size of the picture that stays in place when vessa0.jpg was not loaded. It differs from
    // the 20 by 30 of the test files, so the two cannot be confused.
    const QSize builtIn(211, 302);
    QTest::newRow("everything present") << "jpeg" << true << false << QStringList{} << QSize(20, 30)
                                        << QByteArray("earlier turn\r\n");
    // An empty log.txt is expected here, which is not the same as the "-" of the rows below, where
    // the file must not exist at all.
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

    // Everything the rows vary has to be in place before this line, since creation itself does the
    // work under test.
    auto mainWindow = fixture.makeMainWindow();

    QCOMPARE(fixture.presenter.messages, messages);
    QCOMPARE(pictureOf(*mainWindow).picture().size(), pictureSize);
    QCOMPARE(bool(fixture.voice), !voiceFails);
    if (logAfter == "-") {
        QVERIFY(!fixture.exists(QStringLiteral("log.txt")));
    } else {
        QCOMPARE(fixture.readFile(QStringLiteral("log.txt")), logAfter);
    }
    // Whatever failed, the window was built and its greeting timer counts.
    QVERIFY(timerOf(*mainWindow, "greetingTimer").enabled());
}

// A window without a voice keeps running, but each attempt to speak fails. Exit speaks its
// farewell first, so it is stopped by the failure and the program does not end.
void TestMainWindow::speakingWithoutVoice() {
    UiFixture fixture;
    fixture.speakerCreationFailure = QStringLiteral("No voice here");
    auto mainWindow = fixture.makeMainWindow();
    // Creation has already reported the missing voice; dropping that message leaves only those
    // caused by speaking.
    fixture.presenter.messages.clear();
    mainWindow->activate();

    itemOf(*mainWindow, "exitAction").trigger();
    QCOMPARE(fixture.presenter.messages, QStringList{"Invalid variant operation"});
    QVERIFY(fixture.exitCodes.empty());

    // Clearing the Speech switch stops the failures.
    itemOf(*mainWindow, "speechAction").trigger();
    itemOf(*mainWindow, "exitAction").trigger();
    // Still the one message from the first attempt: with speech off, the second Exit does not
    // touch the voice and goes through.
    QCOMPARE(fixture.presenter.messages.size(), 1);
    QCOMPARE(fixture.exitCodes, std::vector{0});
}

// --- Ending, saving and activation --------------------------------------------------------------------------------

void TestMainWindow::exit_data() {
    QTest::addColumn<bool>("speech");
    QTest::newRow("speech on") << true;
    QTest::newRow("speech off") << false;
}

// A full Exit: the farewell is shown and, if speech is on, spoken; the timers stop, the memory is
// saved, the exit code is given and the voice is released.
void TestMainWindow::exit() {
    QFETCH(bool, speech);

    UiFixture fixture;
    auto mainWindow = fixture.makeStartedMainWindow();
    // Switched on so that finding it off at the end is the work of Exit.
    timerOf(*mainWindow, "greetingTimer").setEnabled(true);
    mainWindow->activate();
    if (!speech) {
        // Speech is set at creation, so triggering the item once clears it.
        itemOf(*mainWindow, "speechAction").trigger();
    }
    typeLine(textBoxOf(*mainWindow, "inputBox"), QStringLiteral("who are you"));
    // Drops anything spoken in reply to the typed line, so that only the farewell can be left.
    fixture.speech->spoken.clear();

    itemOf(*mainWindow, "exitAction").trigger();

    // The whole text is compared: the farewell replaces the earlier reply and is not added below
    // it.
    QCOMPARE(textBoxOf(*mainWindow, "transcript").toPlainText(),
             QStringLiteral("Thank you for chatting, good bye for now."));
    const std::vector<std::string> farewell{"Thank you for chatting, good bye for now."};
    QCOMPARE(fixture.speech->spoken, speech ? farewell : std::vector<std::string>{});
    QVERIFY(!timerOf(*mainWindow, "greetingTimer").enabled());
    QVERIFY(!timerOf(*mainWindow, "randomMessageTimer").enabled());
    const QStringList saved = linesOf(fixture.readFile(QStringLiteral("memory.txt")));
    // There are ten seed lines, so 10 + 10 + 1 = 21.
    QCOMPARE(saved.size(), 21); // the seed lines twice (memory2.txt was missing) and the learned line
    QCOMPARE(saved.back(), QStringLiteral("who are you ~ i am vessa"));
    // Comparing the whole list shows that the exit was asked for once, with code 0.
    QCOMPARE(fixture.exitCodes, std::vector{0});
    QVERIFY(!fixture.voice);
}

// Saving comes after the farewell and before the exit. When it fails, the farewell stays on show
// and the timers are off, but no exit code is given, so the window stays open with the unsaved
// memory.
void TestMainWindow::exitWhenSavingFails() {
    UiFixture fixture;
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();
    typeLine(textBoxOf(*mainWindow, "inputBox"), QStringLiteral("who are you"));
    // The save cannot put a file where a folder stands.
    QVERIFY(QFile::remove(fixture.path(QStringLiteral("memory.txt"))));
    // Done after activation, which reads memory.txt; a folder put there earlier would make the
    // load fail instead of the save.
    QVERIFY(QDir(fixture.path(QString())).mkdir(QStringLiteral("memory.txt")));

    itemOf(*mainWindow, "exitAction").trigger();

    QCOMPARE(fixture.presenter.messages.size(), 1);
    QVERIFY(fixture.presenter.messages.front().contains(QStringLiteral("memory.txt")));
    QVERIFY(fixture.exitCodes.empty());
    QCOMPARE(textBoxOf(*mainWindow, "transcript").toPlainText(),
             QStringLiteral("Thank you for chatting, good bye for now."));
    QVERIFY(!timerOf(*mainWindow, "greetingTimer").enabled());
    QVERIFY(!timerOf(*mainWindow, "randomMessageTimer").enabled());
}

// Speaking comes before the timers are stopped and before the save. When it fails, the greeting
// timer still runs, memory.txt is byte for byte as it was and no exit code is given. Moving the
// speech behind either step would break this test.
void TestMainWindow::exitWhenSpeakingFails() {
    UiFixture fixture;
    auto mainWindow = fixture.makeStartedMainWindow();
    timerOf(*mainWindow, "greetingTimer").setEnabled(true);
    mainWindow->activate();
    const QByteArray memoryBefore = fixture.readFile(QStringLiteral("memory.txt"));
    typeLine(textBoxOf(*mainWindow, "inputBox"), QStringLiteral("who are you"));
    // Set only now, so that the reply to the typed line is not the one that fails and the single
    // message belongs to the farewell.
    fixture.speech->failing = true;

    itemOf(*mainWindow, "exitAction").trigger();

    QCOMPARE(fixture.presenter.messages, QStringList{"The sound output cannot be opened"});
    QVERIFY(fixture.exitCodes.empty());
    QCOMPARE(fixture.readFile(QStringLiteral("memory.txt")), memoryBefore);
    QVERIFY(timerOf(*mainWindow, "greetingTimer").enabled());
}

// Closing the window is not the same as Exit: there is no farewell, no save and no exit code.
void TestMainWindow::closingSavesNothing() {
    UiFixture fixture;
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow.get()));
    mainWindow->activate();
    const QByteArray memoryBefore = fixture.readFile(QStringLiteral("memory.txt"));
    // Teaches the engine a line that is not yet in the file; without it, a save could go unnoticed
    // because the contents would be the same.
    typeLine(textBoxOf(*mainWindow, "inputBox"), QStringLiteral("who are you"));
    fixture.speech->spoken.clear();

    // close() returns true only if the window accepted the event, so a handler that refused to
    // close would fail here.
    QVERIFY(mainWindow->close());

    QCOMPARE(fixture.readFile(QStringLiteral("memory.txt")), memoryBefore);
    QVERIFY(fixture.speech->spoken.empty());
    QVERIFY(fixture.exitCodes.empty());
    QVERIFY(fixture.presenter.messages.isEmpty());
}

// The typed "hello" is answered from the one line in memory and learned as a second, equal line.
// The file holds two lines only if the Memory item saved first; otherwise it would still hold the
// one written at the start.
void TestMainWindow::memoryItemSavesBeforeTheEditor() {
    UiFixture fixture;
    writeMemory(fixture, {"hello ~ hi"});
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();
    typeLine(textBoxOf(*mainWindow, "inputBox"), QStringLiteral("hello"));

    itemOf(*mainWindow, "memoryAction").trigger();

    QCOMPARE(linesOf(fixture.readFile(QStringLiteral("memory.txt"))), (QStringList{"hello ~ hi", "hello ~ hi"}));
}

// The texts in the window column are matched against the three visibility checks in the test, so a
// misspelt one would expect all three windows to stay hidden.
void TestMainWindow::otherWindowsOpen_data() {
    QTest::addColumn<QString>("opener"); // a menu item, or the debug strip
    QTest::addColumn<QString>("window"); // the window it brings up

    QTest::newRow("Memory: memory editor") << "memoryAction"
                                           << "editor";
    QTest::newRow("About: information window") << "aboutAction"
                                               << "information";
    QTest::newRow("bottom strip: debug window") << "debugStrip"
                                                << "debug";
}

void TestMainWindow::otherWindowsOpen() {
    QFETCH(QString, opener);
    QFETCH(QString, window);

    UiFixture fixture;
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow.get()));
    // Passed to the main window by address. They are declared after it and so are destroyed before
    // it; nothing may make the main window use them once the test is over.
    vessa::ui::MemoryEditor editor;
    vessa::ui::InformationWindow information;
    vessa::ui::DebugWindow debug;
    mainWindow->setOtherWindows({&editor, &information, &debug});

    if (opener == "debugStrip") {
        // The strip is a plain frame without an action, so it takes a real mouse click.
        QTest::mouseClick(&child<QFrame>(*mainWindow, "debugStrip"), Qt::LeftButton);
    } else {
        itemOf(*mainWindow, opener.toLatin1().constData()).trigger();
    }

    // All three are checked on every row, so an opener that brings up a second window fails too.
    QCOMPARE(editor.isVisible(), window == "editor");
    QCOMPARE(information.isVisible(), window == "information");
    QCOMPARE(debug.isVisible(), window == "debug");
    // Not modal: the main window stays usable.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// Coming back from another window of the program reloads the memory, since that window may have
// changed it. Coming back from another application, an error box or the menu must not, or the user
// would lose unsaved lines and the current subject.
void TestMainWindow::activation_data() {
    QTest::addColumn<QString>("awayTo");
    QTest::addColumn<bool>("reloads");

    QTest::newRow("another of our windows") << "other" << true;
    QTest::newRow("another application") << "nowhere" << false;
    QTest::newRow("an error box") << "box" << false;
    QTest::newRow("the menu") << "popup" << false;
}

void TestMainWindow::activation() {
    QFETCH(QString, awayTo);
    QFETCH(bool, reloads);

    UiFixture fixture;
    // The s=bio.sbj mark in the line gives the engine a subject once the line has been used for an
    // answer, so there is a subject to lose.
    writeMemory(fixture, {"who are you s=bio.sbj ~ i am vessa"});
    auto mainWindow = fixture.makeStartedMainWindow();
    QWidget other;
    QMessageBox box;
    QMenu popup;
    for (QWidget* widget : {static_cast<QWidget*>(mainWindow.get()), &other, static_cast<QWidget*>(&box),
                            static_cast<QWidget*>(&popup)}) {
        // The tracker is told of native windows, and windowHandle() is null until winId() has
        // created one. A null handle would turn every row into the "another application" case.
        widget->winId();
    }
    auto& tracker = vessa::ui::FocusTracker::instance();
    tracker.reset();
    // Activation goes through the tracker here, not by a direct call as in the other tests, so the
    // rule for counting focus moves and its effect on the engine are tested together.
    tracker.registerWindow(mainWindow.get(), [&] { mainWindow->activate(); });
    // Registered with an empty callback: it counts as one of our windows but does nothing when it
    // is activated.
    tracker.registerWindow(&other, {});

    tracker.focusWindowChanged(mainWindow->windowHandle());
    QCOMPARE(mainWindow->engine().memory().size(), std::size_t{1});
    // Learns a second line that is in memory only, since the file still holds one.
    typeLine(textBoxOf(*mainWindow, "inputBox"), QStringLiteral("who are you"));
    QCOMPARE(mainWindow->engine().subject(), std::string("s=bio.sbj"));

    const std::map<QString, QWindow*> away{{"other", other.windowHandle()},
                                           {"nowhere", nullptr},
                                           {"box", box.windowHandle()},
                                           {"popup", popup.windowHandle()}};
    tracker.focusWindowChanged(away.at(awayTo));
    tracker.focusWindowChanged(mainWindow->windowHandle());

    // With a reload the learned line is gone and the file's one line is left; without one, both
    // lines are still there.
    QCOMPARE(mainWindow->engine().memory().size(), std::size_t{reloads ? 1u : 2u});
    // A reload also clears the subject.
    QCOMPARE(mainWindow->engine().subject(), std::string(reloads ? "" : "s=bio.sbj"));
    QVERIFY(fixture.presenter.messages.isEmpty());
}

// QTEST_MAIN supplies main() with the QApplication that widgets need. The moc file has to be
// included below, because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
