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
using vessa::ui::WindowTimer;

namespace {

QString transcript(const TForm1& form) {
    return child<QPlainTextEdit>(form, "Memo1").toPlainText();
}

QPlainTextEdit& inputBox(const TForm1& form) {
    return child<QPlainTextEdit>(form, "Memo2");
}

// A window whose memory has one random message, after a turn typed with Random Messages switched on.
std::unique_ptr<TForm1> afterTurnWithRandomMessages(UiFixture& fixture) {
    writeMemory(fixture, {"motivation ~ keep going"});
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    itemOf(*form, "MenuItem3").trigger();
    typeLine(inputBox(*form), QStringLiteral("hello"));
    return form;
}

} // namespace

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
    auto form = fixture.makeMainWindow();
    fixture.clock.advance(499);
    QCOMPARE(transcript(*form), QStringLiteral("Messages will appear here."));
    fixture.clock.advance(1);
    QCOMPARE(transcript(*form), QStringLiteral("Good morning."));
    QVERIFY(!timerOf(*form, "Timer1").enabled());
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
    auto form = fixture.makeStartedMainWindow();
    if (!speech) {
        itemOf(*form, "MenuItem6").trigger();
    }
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    form->Timer1Timer();

    QCOMPARE(transcript(*form), greeting);
    QCOMPARE(inputBox(*form).toPlainText(), QString());
    QCOMPARE(QApplication::focusWidget(), &inputBox(*form));
    const std::vector<std::string> spoken = speech ? std::vector{greeting.toStdString()} : std::vector<std::string>{};
    QCOMPARE(fixture.speech->spoken, spoken);
    QVERIFY(!timerOf(*form, "Timer1").enabled());
    QCOMPARE(timerOf(*form, "Timer1").interval(), 20000);
    QVERIFY(timerOf(*form, "Timer4").enabled());
    QVERIFY(fixture.presenter.messages.isEmpty());
}

void TestTimers::greetingThatCannotBeSpokenRepeats() {
    UiFixture fixture;
    fixture.speech->failing = true;
    auto form = fixture.makeStartedMainWindow();
    timerOf(*form, "Timer1").setEnabled(true); // counting, as when its tick comes

    form->Timer1Timer();
    QCOMPARE(fixture.presenter.messages, QStringList{"The sound output cannot be opened"});
    QCOMPARE(transcript(*form), QStringLiteral("Good afternoon."));
    QVERIFY(timerOf(*form, "Timer1").enabled());
    QCOMPARE(timerOf(*form, "Timer1").interval(), 20000);
    QVERIFY(!timerOf(*form, "Timer4").enabled());

    fixture.speech->failing = false;
    form->Timer1Timer();
    QCOMPARE(fixture.presenter.messages.size(), 1);
    QVERIFY(!timerOf(*form, "Timer1").enabled());
    QVERIFY(timerOf(*form, "Timer4").enabled());
}

// --- Random messages ----------------------------------------------------------------------------------------------

void TestTimers::randomMessageText_data() {
    QTest::addColumn<QStringList>("memory");
    QTest::addColumn<QString>("message");

    // How a memory line becomes a message is the core's matter; here the window shows and speaks the message of a
    // line from the memory it loaded, drawn from that memory's pool.
    QTest::newRow("reply of a tagged line")
        << QStringList{"keep going s=motivation.sbj ~ you can do it"} << "You can do it.";
    QTest::newRow("capital M is not in the pool")
        << QStringList{"Motivation matters ~ not this one", "hello ~ hi", "my motivation ~ this one"} << "This one.";
}

void TestTimers::randomMessageText() {
    QFETCH(QStringList, memory);
    QFETCH(QString, message);

    UiFixture fixture;
    writeMemory(fixture, memory);
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    child<QPlainTextEdit>(*form, "Memo1").setPlainText(QStringLiteral("an earlier reply"));

    form->Timer2Timer();

    QCOMPARE(transcript(*form), message);
    QCOMPARE(fixture.speech->spoken, std::vector{message.toStdString()});
}

void TestTimers::randomMessageWithoutPoolPostsNothing() {
    UiFixture fixture;
    writeMemory(fixture, {"hello ~ hi"});
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    itemOf(*form, "MenuItem3").trigger();
    fixture.random.values = {123};
    child<QPlainTextEdit>(*form, "Memo1").setPlainText(QStringLiteral("Hi."));

    form->Timer2Timer();

    QCOMPARE(transcript(*form), QStringLiteral("Hi."));
    QVERIFY(fixture.speech->spoken.empty());
    QCOMPARE(timerOf(*form, "Timer2").interval(), 2000 + 123);
    QVERIFY(fixture.presenter.messages.isEmpty());
}

void TestTimers::turnWithSwitchSetStartsRandomMessages() {
    UiFixture fixture;
    writeMemory(fixture, {"hello ~ hi there", "motivation ~ keep going"});
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    itemOf(*form, "MenuItem3").trigger();
    fixture.random.values = {0, 4321, 0, 29999};

    typeLine(inputBox(*form), QStringLiteral("hello"));

    WindowTimer& timer2 = timerOf(*form, "Timer2");
    QVERIFY(timer2.enabled());
    QCOMPARE(timer2.interval(), 1000 + 4321);
    QCOMPARE(fixture.random.bounds.back(), 5000u);

    form->Timer2Timer();
    QCOMPARE(transcript(*form), QStringLiteral("Keep going."));
    QVERIFY(timer2.enabled());
    QCOMPARE(timer2.interval(), 2000 + 29999);
    QCOMPARE(fixture.random.bounds.back(), 30000u);
}

void TestTimers::turnWithSwitchClearLeavesRandomMessagesOff() {
    UiFixture fixture;
    writeMemory(fixture, {"motivation ~ keep going"});
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();

    typeLine(inputBox(*form), QStringLiteral("hello"));

    QVERIFY(!timerOf(*form, "Timer2").enabled());
    QVERIFY(timerOf(*form, "Timer3").enabled());
    QVERIFY(timerOf(*form, "Timer4").enabled());
}

void TestTimers::clearingTheSwitchLetsExactlyOneMoreMessageCome() {
    UiFixture fixture;
    auto form = afterTurnWithRandomMessages(fixture);
    const auto spokenAfterTurn = fixture.speech->spoken.size();

    itemOf(*form, "MenuItem3").trigger();
    WindowTimer& timer2 = timerOf(*form, "Timer2");
    fixture.clock.advance(timer2.remainingTime());
    QVERIFY(!timer2.enabled());
    fixture.clock.advance(60000);

    QCOMPARE(fixture.speech->spoken.size(), spokenAfterTurn + 1);
    QCOMPARE(fixture.speech->spoken.back(), std::string("Keep going."));
}

void TestTimers::oneLetterStopsRandomMessages() {
    UiFixture fixture;
    auto form = afterTurnWithRandomMessages(fixture);
    QVERIFY(timerOf(*form, "Timer2").enabled());
    // Short intervals, so that a restarted count can be told from one that went on.
    timerOf(*form, "Timer3").setInterval(1000);
    timerOf(*form, "Timer4").setInterval(1000);
    fixture.clock.advance(500);

    QTest::keyClick(&inputBox(*form), Qt::Key_A);

    QVERIFY(!timerOf(*form, "Timer2").enabled());
    QCOMPARE(inputBox(*form).toPlainText(), QStringLiteral("a"));
    // Typing postpones the subject expiry and the hourly save by a full interval.
    for (const char* name : {"Timer3", "Timer4"}) {
        const WindowTimer& timer = timerOf(*form, name);
        QVERIFY(timer.enabled());
        QCOMPARE(timer.remainingTime(), 1000);
    }
}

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
    auto form = afterTurnWithRandomMessages(fixture);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    inputBox(*form).setFocus();
    inputBox(*form).setPlainText(QStringLiteral("hi"));
    // Stopped by hand, so that only a key press of the box can start them again.
    timerOf(*form, "Timer3").setEnabled(false);
    timerOf(*form, "Timer4").setEnabled(false);
    QVERIFY(timerOf(*form, "Timer2").enabled());

    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(&inputBox(*form), &press);

    QCOMPARE(timerOf(*form, "Timer2").enabled(), !keyPress);
    QCOMPARE(timerOf(*form, "Timer3").enabled(), keyPress);
    QCOMPARE(timerOf(*form, "Timer4").enabled(), keyPress);
    QVERIFY(!inputBox(*form).toPlainText().contains(u'\t'));
}

void TestTimers::turnThatFailsLeavesIdleTimersStopped() {
    UiFixture fixture;
    writeMemory(fixture, {"hello ~ hi there"});
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    itemOf(*form, "MenuItem3").trigger();
    fixture.speech->failing = true;

    typeLine(inputBox(*form), QStringLiteral("hello"));

    QCOMPARE(fixture.presenter.messages, QStringList{"The sound output cannot be opened"});
    QCOMPARE(inputBox(*form).toPlainText(), QStringLiteral("hello"));
    for (const char* name : {"Timer2", "Timer3", "Timer4"}) {
        QVERIFY2(!timerOf(*form, name).enabled(), name);
    }
    QTest::keyClick(&inputBox(*form), Qt::Key_X);
    QVERIFY(!timerOf(*form, "Timer2").enabled());
    QVERIFY(timerOf(*form, "Timer3").enabled());
    QVERIFY(timerOf(*form, "Timer4").enabled());
}

void TestTimers::menuItemsStopIdleTimers_data() {
    QTest::addColumn<QString>("menuItem");
    QTest::newRow("About") << "MenuItem5";
    QTest::newRow("Memory") << "MenuItem4";
}

void TestTimers::menuItemsStopIdleTimers() {
    QFETCH(QString, menuItem);

    UiFixture fixture;
    auto form = afterTurnWithRandomMessages(fixture);

    itemOf(*form, menuItem.toLatin1().constData()).trigger();

    QVERIFY(!timerOf(*form, "Timer2").enabled());
    QVERIFY(!timerOf(*form, "Timer4").enabled());
    QVERIFY(timerOf(*form, "Timer3").enabled());
    QVERIFY(itemOf(*form, "MenuItem3").isChecked());
    QVERIFY(fixture.presenter.messages.isEmpty());
}

void TestTimers::menuChangeStopsRandomMessages() {
    UiFixture fixture;
    auto form = afterTurnWithRandomMessages(fixture);

    form->MainMenu1Change();

    QVERIFY(!timerOf(*form, "Timer2").enabled());
    QVERIFY(timerOf(*form, "Timer3").enabled());
    QVERIFY(timerOf(*form, "Timer4").enabled());
}

void TestTimers::debugStripClearsTheSwitchAndNoTimer() {
    UiFixture fixture;
    auto form = afterTurnWithRandomMessages(fixture);
    const int interval2 = timerOf(*form, "Timer2").interval();

    QTest::mouseClick(&child<QFrame>(*form, "Panel7"), Qt::LeftButton);

    QVERIFY(!itemOf(*form, "MenuItem3").isChecked());
    QVERIFY(timerOf(*form, "Timer2").enabled());
    QCOMPARE(timerOf(*form, "Timer2").interval(), interval2);
    QVERIFY(timerOf(*form, "Timer3").enabled());
    QVERIFY(timerOf(*form, "Timer4").enabled());
}

void TestTimers::switchesToggleOnceAClick_data() {
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<bool>("atStart");
    QTest::newRow("Speech") << "MenuItem6" << true;
    QTest::newRow("Random Messages") << "MenuItem3" << false;
}

void TestTimers::switchesToggleOnceAClick() {
    QFETCH(QString, menuItem);
    QFETCH(bool, atStart);

    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    QAction& action = itemOf(*form, menuItem.toLatin1().constData());
    QCOMPARE(action.isChecked(), atStart);
    action.trigger();
    QCOMPARE(action.isChecked(), !atStart);
    action.trigger();
    QCOMPARE(action.isChecked(), atStart);
}

// --- Subject expiry and hourly save -------------------------------------------------------------------------------

void TestTimers::activationSetsTheSubjectExpiryInterval() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    QCOMPARE(timerOf(*form, "Timer3").interval(), 6000);

    form->FormActivate();

    QCOMPARE(timerOf(*form, "Timer3").interval(), 300000);
    QVERIFY(!timerOf(*form, "Timer3").enabled());
}

void TestTimers::failedActivationKeepsTheDesignedInterval() {
    UiFixture fixture;
    // A memory that exists but cannot be read as a file.
    QVERIFY(QDir(fixture.path(QString())).mkdir(QStringLiteral("memory.txt")));
    auto form = fixture.makeStartedMainWindow();

    form->FormActivate();

    QCOMPARE(fixture.presenter.messages.size(), 1);
    QVERIFY(fixture.presenter.messages.front().contains(QStringLiteral("memory.txt")));
    QCOMPARE(timerOf(*form, "Timer3").interval(), 6000);
}

void TestTimers::subjectExpiresAgainAndAgain() {
    UiFixture fixture;
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    typeLine(inputBox(*form), QStringLiteral("who are you"));
    QCOMPARE(form->engine().subject(), std::string("s=bio.sbj"));
    WindowTimer& timer3 = timerOf(*form, "Timer3");
    QVERIFY(timer3.enabled());
    QCOMPARE(timer3.interval(), 300000);

    fixture.clock.advance(299999);
    QCOMPARE(form->engine().subject(), std::string("s=bio.sbj"));
    fixture.clock.advance(1);
    QCOMPARE(form->engine().subject(), std::string());
    form->engine().set_subject("s=bio.sbj");
    fixture.clock.advance(300000);
    QCOMPARE(form->engine().subject(), std::string());
    QVERIFY(timer3.enabled());
}

void TestTimers::hourlySaveAddsTheSeedLinesEachTime() {
    UiFixture fixture;
    writeMemory(fixture, {"hello ~ hi", "motivation ~ keep going", "bye ~ see you"});
    auto form = fixture.makeStartedMainWindow();
    form->FormActivate();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->Timer1Timer();
    WindowTimer& timer4 = timerOf(*form, "Timer4");
    QVERIFY(timer4.enabled());
    QCOMPARE(timer4.interval(), 3600000);
    child<QPlainTextEdit>(*form, "Memo1").setFocus();

    auto savedLines = [&] { return vessa::test::linesOf(fixture.readFile(QStringLiteral("memory.txt"))).size(); };
    fixture.clock.advance(3600000 - 1);
    QCOMPARE(savedLines(), 3);
    fixture.clock.advance(1);
    QCOMPARE(savedLines(), 3 + 10);
    QCOMPARE(QApplication::focusWidget(), &inputBox(*form));
    fixture.clock.advance(3600000);
    QCOMPARE(savedLines(), 3 + 20);
    const QStringList saved = vessa::test::linesOf(fixture.readFile(QStringLiteral("memory.txt")));
    QCOMPARE(saved.mid(0, 3), (QStringList{"hello ~ hi", "motivation ~ keep going", "bye ~ see you"}));
    QCOMPARE(saved.at(3), QStringLiteral("who are you s=bio.sbj ~ i am vessa"));
    QCOMPARE(saved.at(13), QStringLiteral("who are you s=bio.sbj ~ i am vessa"));
    QCOMPARE(saved.at(22), QStringLiteral("is the world flat s=flatearth.sbj ~ of course not"));
}

QTEST_MAIN(TestTimers)
#include "tst_timers.moc"
