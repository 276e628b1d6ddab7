// The main window's four timers, the two switches and every place that starts, stops or re-times a timer.

#include "ui_test_support.h"

#include "ui/main_window.h"
#include "ui/window_timer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>
#include <vector>

using vessa::test::child;
using vessa::test::itemOf;
using vessa::test::timerOf;
using vessa::test::typeLine;
using vessa::test::UiFixture;
using vessa::test::writeMemory;
using vessa::ui::MainWindow;
using vessa::ui::WindowTimer;

namespace {

QString transcript(const MainWindow& mainWindow) {
    return child<QPlainTextEdit>(mainWindow, "transcript").toPlainText();
}

QPlainTextEdit& inputBox(const MainWindow& mainWindow) {
    return child<QPlainTextEdit>(mainWindow, "inputBox");
}

// A window whose memory has one random message, after a turn typed with Random Messages switched on.
std::unique_ptr<MainWindow> afterTurnWithRandomMessages(UiFixture& fixture) {
    writeMemory(fixture, {"motivation ~ keep going"});
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();
    // The switch has to be set before the turn, because the turn looks at it when deciding whether
    // to start the random message timer. On return the random message, subject expiry and hourly
    // save timers are all counting.
    itemOf(*mainWindow, "randomMessagesAction").trigger();
    typeLine(inputBox(*mainWindow), QStringLiteral("hello"));
    return mainWindow;
}

} // namespace

// Time here is the fixture's clock, in milliseconds, which moves when a test advances it, so ticks
// come at exact moments without real waiting. Some tests let a tick come that way, while others
// call greet() or postRandomMessage() directly. A test that needs a certain memory writes it
// before activate(), which loads it. The window's timers and menu items are looked up by object
// name, so renaming one in the window breaks the tests that use it.
class TestTimers : public QObject {
    Q_OBJECT
private slots:
    void greetingComesHalfASecondAfterCreation();
    void greeting_data();
    void greeting();
    void greetingThatCannotBeSpokenRepeats();

    void randomMessageText_data();
    void randomMessageText();
    void randomMessageWithoutPoolPostsNothing();
    void turnWithSwitchSetStartsRandomMessages();
    void turnWithSwitchClearLeavesRandomMessagesOff();
    void clearingTheSwitchLetsExactlyOneMoreMessageCome();
    void oneLetterStopsRandomMessages();
    void keysThatTypeNothingLeaveTheTimers_data();
    void keysThatTypeNothingLeaveTheTimers();
    void turnThatFailsLeavesIdleTimersStopped();
    void menuItemsStopIdleTimers_data();
    void menuItemsStopIdleTimers();
    void menuChangeStopsRandomMessages();
    void debugStripClearsTheSwitchAndNoTimer();
    void switchesToggleOnceAClick_data();
    void switchesToggleOnceAClick();

    void activationSetsTheSubjectExpiryInterval();
    void failedActivationKeepsTheDesignedInterval();
    void subjectExpiresAgainAndAgain();
    void hourlySaveAddsTheSeedLinesEachTime();
};

// --- Greeting -----------------------------------------------------------------------------------------------------

void TestTimers::greetingComesHalfASecondAfterCreation() {
    UiFixture fixture;
    fixture.hour = 9;
    auto mainWindow = fixture.makeMainWindow();
    fixture.clock.advance(499);
    QCOMPARE(transcript(*mainWindow), QStringLiteral("Messages will appear here."));
    fixture.clock.advance(1);
    QCOMPARE(transcript(*mainWindow), QStringLiteral("Good morning."));
    QVERIFY(!timerOf(*mainWindow, "greetingTimer").enabled());
}

void TestTimers::greeting_data() {
    QTest::addColumn<int>("hour");
    QTest::addColumn<bool>("speech");
    QTest::addColumn<QString>("greeting");

    // Which greeting each hour gets is the core's matter; here the window shows and speaks what the core chose,
    // trailing space and all, and the Speech switch decides whether it is spoken.
    QTest::newRow("18h") << 18 << true << "Good evening. ";
    QTest::newRow("11h, speech off") << 11 << false << "Good morning.";
}

void TestTimers::greeting() {
    QFETCH(int, hour);
    QFETCH(bool, speech);
    QFETCH(QString, greeting);

    UiFixture fixture;
    fixture.hour = hour;
    auto mainWindow = fixture.makeStartedMainWindow();
    if (!speech) {
        itemOf(*mainWindow, "speechAction").trigger();
    }
    // The window must really be active before greet(), because QApplication reports no focus
    // widget while none of its windows is active.
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow.get()));

    mainWindow->greet();

    QCOMPARE(transcript(*mainWindow), greeting);
    QCOMPARE(inputBox(*mainWindow).toPlainText(), QString());
    QCOMPARE(QApplication::focusWidget(), &inputBox(*mainWindow));
    // The whole list is compared, so the greeting must have been spoken exactly once, or not at
    // all when Speech is off.
    const std::vector<std::string> spoken = speech ? std::vector{greeting.toStdString()} : std::vector<std::string>{};
    QCOMPARE(fixture.speech->spoken, spoken);
    QVERIFY(!timerOf(*mainWindow, "greetingTimer").enabled());
    // The first delay of half a second has given way to 20 seconds even though the timer is now
    // stopped; the longer interval matters when the greeting fails and the timer is left counting.
    QCOMPARE(timerOf(*mainWindow, "greetingTimer").interval(), 20000);
    QVERIFY(timerOf(*mainWindow, "hourlySaveTimer").enabled());
    QVERIFY(fixture.presenter.messages.isEmpty());
}

// A speech error ends greet() after the text is shown and the interval set, but before the
// greeting timer is stopped and the hourly save started. The timer is therefore still on and tries
// again after 20 seconds. The second call succeeds and completes what the first left undone, with
// no further message.
void TestTimers::greetingThatCannotBeSpokenRepeats() {
    UiFixture fixture;
    fixture.speech->failing = true;
    auto mainWindow = fixture.makeStartedMainWindow();
    timerOf(*mainWindow, "greetingTimer").setEnabled(true); // counting, as when its tick comes

    mainWindow->greet();
    QCOMPARE(fixture.presenter.messages, QStringList{"The sound output cannot be opened"});
    QCOMPARE(transcript(*mainWindow), QStringLiteral("Good afternoon."));
    QVERIFY(timerOf(*mainWindow, "greetingTimer").enabled());
    QCOMPARE(timerOf(*mainWindow, "greetingTimer").interval(), 20000);
    QVERIFY(!timerOf(*mainWindow, "hourlySaveTimer").enabled());

    fixture.speech->failing = false;
    mainWindow->greet();
    QCOMPARE(fixture.presenter.messages.size(), 1);
    QVERIFY(!timerOf(*mainWindow, "greetingTimer").enabled());
    QVERIFY(timerOf(*mainWindow, "hourlySaveTimer").enabled());
}

// --- Random messages ----------------------------------------------------------------------------------------------

void TestTimers::randomMessageText_data() {
    QTest::addColumn<QStringList>("memory");
    QTest::addColumn<QString>("message");

    // How a memory line becomes a message is the core's matter; here the window shows and speaks the message of a
    // line from the memory it loaded, drawn from that memory's pool.
    QTest::newRow("reply of a tagged line")
        << QStringList{"keep going s=motivation.sbj ~ you can do it"} << "You can do it.";
    // The pool is matched by case: "Motivation" does not count and the hello line lacks the word,
    // which leaves a single line. The result is therefore the same whichever value the random
    // source gives.
    QTest::newRow("capital M is not in the pool")
        << QStringList{"Motivation matters ~ not this one", "hello ~ hi", "my motivation ~ this one"} << "This one.";
}

void TestTimers::randomMessageText() {
    QFETCH(QStringList, memory);
    QFETCH(QString, message);

    UiFixture fixture;
    writeMemory(fixture, memory);
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();
    // Text left from before shows that a random message replaces the transcript and is not added
    // below it.
    child<QPlainTextEdit>(*mainWindow, "transcript").setPlainText(QStringLiteral("an earlier reply"));

    mainWindow->postRandomMessage();

    QCOMPARE(transcript(*mainWindow), message);
    QCOMPARE(fixture.speech->spoken, std::vector{message.toStdString()});
}

// With no line to draw from, the transcript and the voice stay untouched, but the timer is still
// given a new interval. The one prepared value, 123, goes to that interval, giving 2123 ms.
void TestTimers::randomMessageWithoutPoolPostsNothing() {
    UiFixture fixture;
    writeMemory(fixture, {"hello ~ hi"});
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();
    itemOf(*mainWindow, "randomMessagesAction").trigger();
    fixture.random.values = {123};
    child<QPlainTextEdit>(*mainWindow, "transcript").setPlainText(QStringLiteral("Hi."));

    mainWindow->postRandomMessage();

    QCOMPARE(transcript(*mainWindow), QStringLiteral("Hi."));
    QVERIFY(fixture.speech->spoken.empty());
    QCOMPARE(timerOf(*mainWindow, "randomMessageTimer").interval(), 2000 + 123);
    QVERIFY(fixture.presenter.messages.isEmpty());
}

void TestTimers::turnWithSwitchSetStartsRandomMessages() {
    UiFixture fixture;
    writeMemory(fixture, {"hello ~ hi there", "motivation ~ keep going"});
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();
    itemOf(*mainWindow, "randomMessagesAction").trigger();
    // Values are handed out in order, two for the turn and two for the random message; the second
    // of each pair sets the interval. After the turn it is 1000 + 4321 = 5321 ms, drawn below
    // 5000. After a random message it is 2000 + 29999 = 31999 ms, the longest possible since the
    // draw stays below 30000.
    fixture.random.values = {0, 4321, 0, 29999};

    typeLine(inputBox(*mainWindow), QStringLiteral("hello"));

    WindowTimer& randomMessageTimer = timerOf(*mainWindow, "randomMessageTimer");
    QVERIFY(randomMessageTimer.enabled());
    QCOMPARE(randomMessageTimer.interval(), 1000 + 4321);
    QCOMPARE(fixture.random.bounds.back(), 5000u);

    mainWindow->postRandomMessage();
    QCOMPARE(transcript(*mainWindow), QStringLiteral("Keep going."));
    QVERIFY(randomMessageTimer.enabled());
    QCOMPARE(randomMessageTimer.interval(), 2000 + 29999);
    QCOMPARE(fixture.random.bounds.back(), 30000u);
}

// The switch governs random messages alone: the same turn still starts the subject expiry and the
// hourly save.
void TestTimers::turnWithSwitchClearLeavesRandomMessagesOff() {
    UiFixture fixture;
    writeMemory(fixture, {"motivation ~ keep going"});
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();

    typeLine(inputBox(*mainWindow), QStringLiteral("hello"));

    QVERIFY(!timerOf(*mainWindow, "randomMessageTimer").enabled());
    QVERIFY(timerOf(*mainWindow, "subjectExpiryTimer").enabled());
    QVERIFY(timerOf(*mainWindow, "hourlySaveTimer").enabled());
}

// Clearing the switch does not touch a count already under way. The pending tick still posts its
// message, and the timer goes off then because the switch is found clear.
void TestTimers::clearingTheSwitchLetsExactlyOneMoreMessageCome() {
    UiFixture fixture;
    auto mainWindow = afterTurnWithRandomMessages(fixture);
    // The message is counted from here, so that whatever the turn itself spoke stays out of the
    // sum.
    const auto spokenAfterTurn = fixture.speech->spoken.size();

    itemOf(*mainWindow, "randomMessagesAction").trigger();
    WindowTimer& randomMessageTimer = timerOf(*mainWindow, "randomMessageTimer");
    fixture.clock.advance(randomMessageTimer.remainingTime());
    QVERIFY(!randomMessageTimer.enabled());
    // A minute is longer than the longest interval between random messages, 31999 ms, so a timer
    // that had been started again would have spoken by now.
    fixture.clock.advance(60000);

    QCOMPARE(fixture.speech->spoken.size(), spokenAfterTurn + 1);
    QCOMPARE(fixture.speech->spoken.back(), std::string("Keep going."));
}

void TestTimers::oneLetterStopsRandomMessages() {
    UiFixture fixture;
    auto mainWindow = afterTurnWithRandomMessages(fixture);
    QVERIFY(timerOf(*mainWindow, "randomMessageTimer").enabled());
    // Short intervals, so that a restarted count can be told from one that went on.
    timerOf(*mainWindow, "subjectExpiryTimer").setInterval(1000);
    timerOf(*mainWindow, "hourlySaveTimer").setInterval(1000);
    // Half an interval passes before the key, so a count that went on would have 500 ms left and a
    // restarted one has 1000. The random message timer cannot tick in the meantime, as its
    // interval after a turn is at least 1000 ms.
    fixture.clock.advance(500);

    QTest::keyClick(&inputBox(*mainWindow), Qt::Key_A);

    QVERIFY(!timerOf(*mainWindow, "randomMessageTimer").enabled());
    QCOMPARE(inputBox(*mainWindow).toPlainText(), QStringLiteral("a"));
    // Typing postpones the subject expiry and the hourly save by a full interval.
    for (const char* name : {"subjectExpiryTimer", "hourlySaveTimer"}) {
        const WindowTimer& timer = timerOf(*mainWindow, name);
        QVERIFY(timer.enabled());
        QCOMPARE(timer.remainingTime(), 1000);
    }
}

// The text alone does not decide the outcome. Backspace, Escape and Ctrl+B carry control
// characters and count as key presses, while Delete and Tab also carry one and do not. Left and
// Shift carry no text and do not count either. The column keyPress holds the expected answer.
void TestTimers::keysThatTypeNothingLeaveTheTimers_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // What the platform reports as the key's text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keyPress");

    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << "a" << true;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << "\b" << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << "\x1b" << true;
    QTest::newRow("Ctrl+B") << int(Qt::Key_B) << int(Qt::ControlModifier) << "\x02" << true;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << "\x7f" << false;
    QTest::newRow("keypad Delete") << int(Qt::Key_Delete) << int(Qt::KeypadModifier) << "\x7f" << false;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << "\t" << false;
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "\t" << false;
    QTest::newRow("Left") << int(Qt::Key_Left) << int(Qt::NoModifier) << "" << false;
    QTest::newRow("Shift") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "" << false;
}

// Only a key that types a character is a key press of the input box: it stops random messages and restarts the
// subject and hourly counts. Any other key leaves all three timers as they were, and no key types a tab.
void TestTimers::keysThatTypeNothingLeaveTheTimers() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, keyPress);
    UiFixture fixture;
    auto mainWindow = afterTurnWithRandomMessages(fixture);
    // Shown and focused so that the box receives the key in the state it has when a user types.
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow.get()));
    inputBox(*mainWindow).setFocus();
    inputBox(*mainWindow).setPlainText(QStringLiteral("hi"));
    // Stopped by hand, so that only a key press of the box can start them again.
    timerOf(*mainWindow, "subjectExpiryTimer").setEnabled(false);
    timerOf(*mainWindow, "hourlySaveTimer").setEnabled(false);
    QVERIFY(timerOf(*mainWindow, "randomMessageTimer").enabled());

    // Built by hand so that the event carries exactly the text of the row. sendEvent() delivers it
    // before returning, so the timers can be checked straight away.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(&inputBox(*mainWindow), &press);

    // The random message timer was left on and the other two off, so a key press must flip all
    // three and any other key none. That is why the first expectation is the opposite of the next
    // two.
    QCOMPARE(timerOf(*mainWindow, "randomMessageTimer").enabled(), !keyPress);
    QCOMPARE(timerOf(*mainWindow, "subjectExpiryTimer").enabled(), keyPress);
    QCOMPARE(timerOf(*mainWindow, "hourlySaveTimer").enabled(), keyPress);
    QVERIFY(!inputBox(*mainWindow).toPlainText().contains(u'\t'));
}

// When the reply cannot be spoken, the turn ends before it starts the idle timers, so all three
// are off even with Random Messages switched on. The typed line stays in the input box and can be
// sent again.
void TestTimers::turnThatFailsLeavesIdleTimersStopped() {
    UiFixture fixture;
    writeMemory(fixture, {"hello ~ hi there"});
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();
    itemOf(*mainWindow, "randomMessagesAction").trigger();
    fixture.speech->failing = true;

    typeLine(inputBox(*mainWindow), QStringLiteral("hello"));

    QCOMPARE(fixture.presenter.messages, QStringList{"The sound output cannot be opened"});
    QCOMPARE(inputBox(*mainWindow).toPlainText(), QStringLiteral("hello"));
    for (const char* name : {"randomMessageTimer", "subjectExpiryTimer", "hourlySaveTimer"}) {
        QVERIFY2(!timerOf(*mainWindow, name).enabled(), name);
    }
    // The next letter brings back the subject expiry and the hourly save, but not random messages,
    // which wait for a turn that succeeds.
    QTest::keyClick(&inputBox(*mainWindow), Qt::Key_X);
    QVERIFY(!timerOf(*mainWindow, "randomMessageTimer").enabled());
    QVERIFY(timerOf(*mainWindow, "subjectExpiryTimer").enabled());
    QVERIFY(timerOf(*mainWindow, "hourlySaveTimer").enabled());
}

void TestTimers::menuItemsStopIdleTimers_data() {
    QTest::addColumn<QString>("menuItem");
    QTest::newRow("About") << "aboutAction";
    QTest::newRow("Memory") << "memoryAction";
}

// Both items stop random messages and the hourly save but leave the subject expiry counting. The
// switch stays set, so a later turn can start random messages again.
void TestTimers::menuItemsStopIdleTimers() {
    QFETCH(QString, menuItem);

    UiFixture fixture;
    auto mainWindow = afterTurnWithRandomMessages(fixture);

    itemOf(*mainWindow, menuItem.toLatin1().constData()).trigger();

    QVERIFY(!timerOf(*mainWindow, "randomMessageTimer").enabled());
    QVERIFY(!timerOf(*mainWindow, "hourlySaveTimer").enabled());
    QVERIFY(timerOf(*mainWindow, "subjectExpiryTimer").enabled());
    QVERIFY(itemOf(*mainWindow, "randomMessagesAction").isChecked());
    QVERIFY(fixture.presenter.messages.isEmpty());
}

void TestTimers::menuChangeStopsRandomMessages() {
    UiFixture fixture;
    auto mainWindow = afterTurnWithRandomMessages(fixture);

    // Called directly, in place of a real change to the menu bar. Unlike the About and Memory
    // items, it leaves the hourly save counting.
    mainWindow->menuBarChanged();

    QVERIFY(!timerOf(*mainWindow, "randomMessageTimer").enabled());
    QVERIFY(timerOf(*mainWindow, "subjectExpiryTimer").enabled());
    QVERIFY(timerOf(*mainWindow, "hourlySaveTimer").enabled());
}

// A click on the strip clears the switch just as the menu item would, without stopping or
// re-timing anything. The interval is noted before the click to show that no new one was set.
void TestTimers::debugStripClearsTheSwitchAndNoTimer() {
    UiFixture fixture;
    auto mainWindow = afterTurnWithRandomMessages(fixture);
    const int randomMessageInterval = timerOf(*mainWindow, "randomMessageTimer").interval();

    QTest::mouseClick(&child<QFrame>(*mainWindow, "debugStrip"), Qt::LeftButton);

    QVERIFY(!itemOf(*mainWindow, "randomMessagesAction").isChecked());
    QVERIFY(timerOf(*mainWindow, "randomMessageTimer").enabled());
    QCOMPARE(timerOf(*mainWindow, "randomMessageTimer").interval(), randomMessageInterval);
    QVERIFY(timerOf(*mainWindow, "subjectExpiryTimer").enabled());
    QVERIFY(timerOf(*mainWindow, "hourlySaveTimer").enabled());
}

void TestTimers::switchesToggleOnceAClick_data() {
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<bool>("atStart");
    QTest::newRow("Speech") << "speechAction" << true;
    QTest::newRow("Random Messages") << "randomMessagesAction" << false;
}

// A checkable action flips its own state when triggered, so a handler that flipped it again would
// leave it where it was. Speech goes on, off, on; Random Messages goes off, on, off.
void TestTimers::switchesToggleOnceAClick() {
    QFETCH(QString, menuItem);
    QFETCH(bool, atStart);

    UiFixture fixture;
    auto mainWindow = fixture.makeStartedMainWindow();
    QAction& action = itemOf(*mainWindow, menuItem.toLatin1().constData());
    QCOMPARE(action.isChecked(), atStart);
    action.trigger();
    QCOMPARE(action.isChecked(), !atStart);
    action.trigger();
    QCOMPARE(action.isChecked(), atStart);
}

// --- Subject expiry and hourly save -------------------------------------------------------------------------------

void TestTimers::activationSetsTheSubjectExpiryInterval() {
    UiFixture fixture;
    auto mainWindow = fixture.makeStartedMainWindow();
    QCOMPARE(timerOf(*mainWindow, "subjectExpiryTimer").interval(), 6000);

    mainWindow->activate();

    QCOMPARE(timerOf(*mainWindow, "subjectExpiryTimer").interval(), 300000);
    QVERIFY(!timerOf(*mainWindow, "subjectExpiryTimer").enabled());
}

void TestTimers::failedActivationKeepsTheDesignedInterval() {
    UiFixture fixture;
    // A memory that exists but cannot be read as a file.
    QVERIFY(QDir(fixture.path(QString())).mkdir(QStringLiteral("memory.txt")));
    auto mainWindow = fixture.makeStartedMainWindow();

    // A directory bearing the file's name makes the load fail. The interval still reads 6000
    // afterwards, so the change to 300000 depends on a memory that was loaded.
    mainWindow->activate();

    QCOMPARE(fixture.presenter.messages.size(), 1);
    QVERIFY(fixture.presenter.messages.front().contains(QStringLiteral("memory.txt")));
    QCOMPARE(timerOf(*mainWindow, "subjectExpiryTimer").interval(), 6000);
}

void TestTimers::subjectExpiresAgainAndAgain() {
    UiFixture fixture;
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();
    typeLine(inputBox(*mainWindow), QStringLiteral("who are you"));
    QCOMPARE(mainWindow->engine().subject(), std::string("s=bio.sbj"));
    WindowTimer& subjectExpiryTimer = timerOf(*mainWindow, "subjectExpiryTimer");
    QVERIFY(subjectExpiryTimer.enabled());
    QCOMPARE(subjectExpiryTimer.interval(), 300000);

    fixture.clock.advance(299999);
    QCOMPARE(mainWindow->engine().subject(), std::string("s=bio.sbj"));
    fixture.clock.advance(1);
    QCOMPARE(mainWindow->engine().subject(), std::string());
    // Set directly and not by another turn, because a turn would start the timer afresh. The
    // second expiry then proves that the timer goes on by itself after its first tick.
    mainWindow->engine().set_subject("s=bio.sbj");
    fixture.clock.advance(300000);
    QCOMPARE(mainWindow->engine().subject(), std::string());
    QVERIFY(subjectExpiryTimer.enabled());
}

void TestTimers::hourlySaveAddsTheSeedLinesEachTime() {
    UiFixture fixture;
    writeMemory(fixture, {"hello ~ hi", "motivation ~ keep going", "bye ~ see you"});
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();
    mainWindow->show();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow.get()));
    // The greeting is what starts the hourly count, so without this call the save would not come.
    mainWindow->greet();
    WindowTimer& hourlySaveTimer = timerOf(*mainWindow, "hourlySaveTimer");
    QVERIFY(hourlySaveTimer.enabled());
    QCOMPARE(hourlySaveTimer.interval(), 3600000);
    // Focus is moved away from the input box so that the later check can show the save putting it
    // back.
    child<QPlainTextEdit>(*mainWindow, "transcript").setFocus();

    // Reads the file anew at each call, so the counts are of what has reached the disk and not of
    // the lines the window holds.
    auto savedLines = [&] { return vessa::test::linesOf(fixture.readFile(QStringLiteral("memory.txt"))).size(); };
    fixture.clock.advance(3600000 - 1);
    QCOMPARE(savedLines(), 3);
    fixture.clock.advance(1);
    // Ten seed lines join the three written at the start. The next save adds the same ten again
    // without looking for duplicates, which makes 23.
    QCOMPARE(savedLines(), 3 + 10);
    QCOMPARE(QApplication::focusWidget(), &inputBox(*mainWindow));
    fixture.clock.advance(3600000);
    QCOMPARE(savedLines(), 3 + 20);
    const QStringList saved = vessa::test::linesOf(fixture.readFile(QStringLiteral("memory.txt")));
    QCOMPARE(saved.mid(0, 3), (QStringList{"hello ~ hi", "motivation ~ keep going", "bye ~ see you"}));
    // Indexes 0 to 2 are the lines written at the start, 3 to 12 the seed lines of the first save
    // and 13 to 22 those of the second. Both blocks therefore begin with the same line, and index
    // 22 is the last line of the file.
    QCOMPARE(saved.at(3), QStringLiteral("who are you s=bio.sbj ~ i am vessa"));
    QCOMPARE(saved.at(13), QStringLiteral("who are you s=bio.sbj ~ i am vessa"));
    QCOMPARE(saved.at(22), QStringLiteral("is the world flat s=flatearth.sbj ~ of course not"));
}

QTEST_MAIN(TestTimers)
#include "tst_timers.moc"
