// The main window with the voice it makes at start-up, speaking through a Speech Dispatcher of the test's own
// whose sound plays in real time: every message reaches it in order and holds the window until it has been said.

#include "ui_test_support.h"

#include "core/proactive.h"
#include "speech_daemon.h"

#include <QAction>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>

#include <csignal>
#include <functional>
#include <thread>

using vessa::test::child;
using vessa::test::SpeechDaemon;
using vessa::test::typeLine;
using vessa::test::UiFixture;
using vessa::test::writeMemory;
using vessa::ui::MainWindow;

namespace {

QString transcript(const MainWindow& mainWindow) {
    return child<QPlainTextEdit>(mainWindow, "transcript").toPlainText();
}

// The step runs on the calling thread, so the result covers all the time it holds that thread,
// including the wait for speech to end.
double secondsTaken(const std::function<void()>& step) {
    QElapsedTimer clock;
    clock.start();
    step();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

} // namespace

class TestSpeechDispatcher : public QObject {
    Q_OBJECT
private slots:
    void messagesReachTheDaemonInOrderEachOnceSpoken();
    void daemonKilledMidMessageGivesAnErrorBox();
};

// Four steps each speak one message: the greeting, a typed turn, a random message and the farewell
// on exit. The vectors said and took grow together, so index i means the same message in both and
// in the daemon's log.
void TestSpeechDispatcher::messagesReachTheDaemonInOrderEachOnceSpoken() {
    // Declared before the fixture and the window, so it is running when the window makes its voice
    // and is destroyed after both.
    SpeechDaemon daemon;
    UiFixture fixture;
    fixture.desktopVoice = true;
    fixture.hour = 20;
    writeMemory(fixture, {"who are you ~ i am vessa", "motivation ~ keep going"});
    auto mainWindow = fixture.makeStartedMainWindow();
    mainWindow->activate();

    std::vector<std::string> said;
    std::vector<double> took;
    took.push_back(secondsTaken([&] { mainWindow->greet(); }));
    said.push_back(transcript(*mainWindow).toStdString());
    took.push_back(
        secondsTaken([&] { typeLine(child<QPlainTextEdit>(*mainWindow, "inputBox"), QStringLiteral("who are you")); }));
    said.emplace_back("i am vessa");
    took.push_back(secondsTaken([&] { mainWindow->postRandomMessage(); }));
    said.push_back(transcript(*mainWindow).toStdString());
    took.push_back(secondsTaken([&] { child<QAction>(*mainWindow, "exitAction").trigger(); }));
    said.push_back(transcript(*mainWindow).toStdString());

    QVERIFY(fixture.presenter.messages.isEmpty());
    QCOMPARE(fixture.exitCodes, std::vector{0});
    QCOMPARE(said.front(), vessa::greeting_for_hour(20));
    QCOMPARE(said.back(), std::string("Thank you for chatting, good bye for now."));
    const auto logged = daemon.messages();
    // The sizes are compared first because the loop indexes the log by the positions of said; a
    // message spoken twice or left out ends the test here.
    QCOMPARE(logged.size(), said.size());
    for (std::size_t i = 0; i < said.size(); ++i) {
        QCOMPARE(logged[i].text, said[i]);
        qInfo("%-45s %.2f s of sound, the step took %.2f s", said[i].c_str(), logged[i].audio_seconds, took[i]);
        QVERIFY(logged[i].audio_seconds > 0.3);
        // A tenth is allowed for differences in timing: a message with 2.0 s of sound needs a step
        // of at least 1.8 s. A step that merely queued its message would return far sooner.
        QVERIFY2(took[i] >= 0.9 * logged[i].audio_seconds, "the step ended before its message was spoken");
    }
}

void TestSpeechDispatcher::daemonKilledMidMessageGivesAnErrorBox() {
    SpeechDaemon daemon;
    UiFixture fixture;
    fixture.desktopVoice = true;
    auto mainWindow = fixture.makeStartedMainWindow();
    const std::string greeting = vessa::greeting_for_hour(fixture.hour);
    // The kill has to come from a second thread, since greet() holds this one until the speech
    // ends. Waiting until the greeting is playing makes the connection break in the middle of a
    // message and not before it.
    std::thread killer([&] {
        if (daemon.wait_until_playing(greeting)) {
            daemon.signal(SIGKILL);
        }
    });
    const double took = secondsTaken([&] { mainWindow->greet(); });
    // Joined before the first check, because a failed check returns from the function, and
    // destroying a thread that is still joinable terminates the program.
    killer.join();

    QCOMPARE(fixture.presenter.messages,
             QStringList{"The connection to Speech Dispatcher was lost while she was speaking"});
    // Within the safety limit (15 s and more): the hang-up ends the wait, as the message says.
    QVERIFY2(took < 15.0, "the window waited for a daemon that had gone");
}

QTEST_MAIN(TestSpeechDispatcher)
#include "tst_speechdispatcher.moc"
