#include "media/speech_dispatcher.h"

#include "core/error.h"
#include "speech_daemon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace vessa {
namespace {

using namespace std::chrono_literals;
using test::SpeechDaemon;
using test::SpeechEnvironment;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the call and returns how long it took, in seconds.
template <class Call> double timed(Call call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return seconds_since(start);
}

std::string failure_of(SpeechDispatcherSpeaker& speaker, const std::string& text) {
    try {
        speaker.speak(text);
    } catch (const Error& e) {
        return e.what();
    }
    return "no failure";
}

struct Interrupted {
    std::string failure;
    double call_seconds = 0;
    double after_signal = 0;
};

// Says the text and, a moment after the daemon has started playing it, sends the daemon the signal.
Interrupted speak_and_signal(SpeechDaemon& daemon, SpeechDispatcherSpeaker& speaker, const std::string& text,
                             int number) {
    std::chrono::steady_clock::time_point signalled{};
    std::thread sender([&] {
        if (daemon.wait_until_playing(text)) {
            std::this_thread::sleep_for(300ms);
            signalled = std::chrono::steady_clock::now();
            daemon.signal(number);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    Interrupted result;
    result.failure = failure_of(speaker, text);
    const auto returned = std::chrono::steady_clock::now();
    sender.join();
    result.call_seconds = std::chrono::duration<double>(returned - start).count();
    result.after_signal = std::chrono::duration<double>(returned - signalled).count();
    return result;
}

// Nothing Vessa sends may choose how she sounds: she names herself and asks to hear when messages end.
bool sets_only_bookkeeping(const std::string& command) {
    return command.rfind("SET SELF CLIENT_NAME ", 0) == 0 || command.rfind("SET SELF NOTIFICATION ", 0) == 0;
}

// The daemon plays into a sink that runs in real time, so a call that came back before the end of its message
// would take less time than the sound the synthesizer made for it.
TEST(SpeechDispatcherSpeaker, SpeaksWithTheDaemonsSettingsAndReturnsOnlyOnceSpoken) {
    SpeechDaemon daemon("DefaultRate 40\nDefaultVoiceType \"FEMALE2\"\nDefaultLanguage \"en-GB\"\n");
    SpeechDispatcherSpeaker speaker;
    const std::vector<std::string> texts = {"Good evening, I am Vessa.", ".5 is half of one, said with a dot first.",
                                            "Café déjà vu.", ""};
    std::vector<double> took;
    for (const std::string& text : texts) {
        took.push_back(timed([&] { speaker.speak(text); }));
    }

    const auto logged = daemon.messages();
    ASSERT_EQ(logged.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(logged[i].text, texts[i]);
        // A call that came back early would also let the next message cut this one short.
        if (!texts[i].empty()) {
            EXPECT_GT(logged[i].audio_seconds, 0.5);
        }
        EXPECT_GE(took[i], 0.9 * logged[i].audio_seconds);
        const std::map<std::string, std::string> expected = {
            {"rate", "40"}, {"voice", "female2"}, {"language", "en-GB"}};
        for (const auto& [name, value] : expected) {
            const auto setting = logged[i].settings.find(name);
            EXPECT_EQ(setting == logged[i].settings.end() ? "(none)" : setting->second, value) << name;
        }
        std::printf("%-45s %.2f s of sound, call took %.2f s\n", texts[i].c_str(), logged[i].audio_seconds, took[i]);
    }
    const auto commands = daemon.client_settings();
    ASSERT_FALSE(commands.empty());
    for (const std::string& command : commands) {
        EXPECT_TRUE(sets_only_bookkeeping(command)) << command;
    }
}

TEST(SpeechDispatcherSpeaker, RefusedMessageGivesTheDaemonsAnswerAndTheNextOneIsSpoken) {
    SpeechDaemon daemon;
    SpeechDispatcherSpeaker speaker;
    EXPECT_EQ(failure_of(speaker, "caf\xe9 in Latin-1"),
              "Speech Dispatcher refused the message: 501 ERR INVALID ENCODING");
    // The daemon goes on refusing everything on a connection after such an answer, so the speaker starts afresh.
    EXPECT_NO_THROW(speaker.speak("hello again"));
    EXPECT_EQ(daemon.messages().back().text, "hello again");
}

TEST(SpeechDispatcherSpeaker, DaemonKilledMidMessageEndsTheCallAtOnceAndARestartedOneIsUsed) {
    SpeechDaemon daemon;
    const SpeechWaitLimit limit{10s, 0ms};
    SpeechDispatcherSpeaker speaker(limit);
    const std::string text = "This message is long enough to be cut off by the daemon going away in its middle.";
    const Interrupted cut = speak_and_signal(daemon, speaker, text, SIGKILL);

    EXPECT_EQ(cut.failure, "The connection to Speech Dispatcher was lost while she was speaking");
    // The hang-up itself ends the wait, as the message says; the bound only keeps it clear of the 10 s limit, with
    // room for a loaded machine (it takes about half a second).
    EXPECT_LT(cut.after_signal, 9.0);
    std::printf("the call ended %.2f s after the daemon was killed\n", cut.after_signal);

    daemon.restart();
    EXPECT_NO_THROW(speaker.speak("I am back."));
    EXPECT_EQ(daemon.messages().back().text, "I am back.");
}

// A user who changes her settings restarts the daemon; the next message must not fail on the old connection.
TEST(SpeechDispatcherSpeaker, DaemonRestartedBetweenMessagesIsReachedAgainWithoutAFailure) {
    SpeechDaemon daemon;
    SpeechDispatcherSpeaker speaker;
    speaker.speak("One.");
    daemon.restart();
    EXPECT_NO_THROW(speaker.speak("Two."));
    EXPECT_EQ(daemon.messages().back().text, "Two.");
}

TEST(SpeechDispatcherSpeaker, DaemonThatStopsAnsweringRunsIntoTheLimit) {
    SpeechDaemon daemon;
    const SpeechWaitLimit limit{2s, 0ms};
    SpeechDispatcherSpeaker speaker(limit);
    const std::string text = "This message never ends, because the daemon is frozen while saying it.";
    const Interrupted cut = speak_and_signal(daemon, speaker, text, SIGSTOP);
    daemon.signal(SIGCONT);

    EXPECT_EQ(cut.failure, "Speech Dispatcher did not finish the message within 2 seconds");
    EXPECT_GE(cut.call_seconds, 2.0);
    EXPECT_LT(cut.call_seconds, 10.0);
}

// Nowhere to play (the sound server has not started or has crashed): the daemon accepts the message, reports it
// begun and never ends it. The call gives up once the sound could have been played, long before the whole limit.
TEST(SpeechDispatcherSpeaker, DaemonWithNoSoundOutputIsGivenUpOnOnceTheSoundWouldHaveEnded) {
    SpeechDaemon daemon({}, test::DaemonSound::None);
    SpeechDispatcherSpeaker speaker({.fixed = 20s, .per_byte = 0ms, .after_begin = 2s});
    const std::string text = "Nobody will hear this.";
    std::string failure = "no failure";
    const double took = timed([&] {
        try {
            speaker.speak(text);
        } catch (const SpeechServiceSilent& e) {
            failure = e.what();
        }
    });
    EXPECT_EQ(failure.rfind("Speech Dispatcher did not finish the message within ", 0), 0u) << failure;
    EXPECT_GE(took, 2.0);
    EXPECT_LT(took, 15.0) << "the call waited for the whole message's limit";
    ASSERT_FALSE(daemon.messages().empty());
    EXPECT_EQ(daemon.messages().front().text, text);
    std::printf("giving up on a silent daemon took %.3f s\n", took);
}

// A synthesizer that hangs: the daemon accepts the message and never begins it.
TEST(SpeechDispatcherSpeaker, MessageThatNeverBeginsIsGivenUpOnAfterTheFixedLimit) {
    SpeechDaemon daemon;
    SpeechDispatcherSpeaker speaker({.fixed = 2s, .per_byte = 0ms, .after_begin = 2s});
    daemon.signal_synthesizer(SIGSTOP);
    std::string failure = "no failure";
    const double took = timed([&] {
        try {
            speaker.speak("Held up.");
        } catch (const SpeechServiceSilent& e) {
            failure = e.what();
        }
    });
    daemon.signal_synthesizer(SIGCONT);
    EXPECT_EQ(failure, "Speech Dispatcher did not begin the message within 2 seconds");
    EXPECT_GE(took, 2.0);
    EXPECT_LT(took, 10.0);
}

// Stands in for espeak-ng and records what it was asked to say.
class RecordingSpeaker final : public Speaker {
public:
    explicit RecordingSpeaker(std::vector<std::string>& said) : said_(said) {}
    void speak(const std::string& utf8) override { said_.push_back(utf8); }

private:
    std::vector<std::string>& said_;
};

TEST(DesktopSpeaker, GivesUpOnADaemonThatCannotPlayOnceAndSpeaksWithTheFallbackAfterwards) {
    SpeechDaemon daemon({}, test::DaemonSound::None);
    std::vector<std::string> fallback_said;
    int fallbacks_made = 0;
    DesktopSpeaker speaker(
        std::make_unique<SpeechDispatcherSpeaker>(SpeechWaitLimit{.fixed = 20s, .per_byte = 0ms, .after_begin = 2s}),
        [&]() -> std::unique_ptr<Speaker> {
            ++fallbacks_made;
            return std::make_unique<RecordingSpeaker>(fallback_said);
        });

    std::string failure = "no failure";
    try {
        speaker.speak("Good morning.");
    } catch (const Error& e) {
        failure = e.what();
    }
    EXPECT_EQ(failure.rfind("Speech Dispatcher did not ", 0), 0u) << failure;
    const std::string after_it = ", so Vessa speaks with eSpeak NG from now on";
    EXPECT_TRUE(failure.size() > after_it.size() && failure.ends_with(after_it)) << failure;
    EXPECT_FALSE(speaker.uses_speech_dispatcher());

    std::vector<double> later;
    for (const char* text : {"i am vessa", "Thank you for chatting, good bye for now."}) {
        later.push_back(timed([&] { speaker.speak(text); }));
    }
    EXPECT_EQ(fallback_said, (std::vector<std::string>{"i am vessa", "Thank you for chatting, good bye for now."}));
    EXPECT_EQ(fallbacks_made, 1);
    EXPECT_EQ(daemon.messages().size(), 1u) << "the daemon was asked again after it was given up on";
    for (const double seconds : later) {
        EXPECT_LT(seconds, 1.0) << "a later message waited on the daemon";
    }
}

// The partner of the test above with a daemon that can play: it keeps speaking through the daemon.
TEST(DesktopSpeaker, KeepsADaemonThatSpeaks) {
    SpeechDaemon daemon;
    std::vector<std::string> fallback_said;
    DesktopSpeaker speaker(std::make_unique<SpeechDispatcherSpeaker>(), [&]() -> std::unique_ptr<Speaker> {
        return std::make_unique<RecordingSpeaker>(fallback_said);
    });
    speaker.speak("One.");
    speaker.speak("Two.");
    EXPECT_TRUE(speaker.uses_speech_dispatcher());
    EXPECT_TRUE(fallback_said.empty());
    ASSERT_EQ(daemon.messages().size(), 2u);
    EXPECT_EQ(daemon.messages().back().text, "Two.");
}

TEST(SpeechWaitLimit, GrowsWithTheText) {
    const SpeechWaitLimit limit;
    EXPECT_EQ(limit.for_text(0), 15s);
    EXPECT_EQ(limit.for_text(200), 45s);
}

TEST(DesktopSpeaker, IsSpeechDispatcherWhereOneRuns) {
    SpeechDaemon daemon;
    const auto speaker = make_desktop_speaker();
    const auto* desktop = dynamic_cast<DesktopSpeaker*>(speaker.get());
    ASSERT_NE(desktop, nullptr);
    EXPECT_TRUE(desktop->uses_speech_dispatcher());
}

TEST(DesktopSpeaker, IsEspeakWhereNoDaemonCanBeReachedOrStarted) {
    SpeechEnvironment nowhere;
    std::unique_ptr<Speaker> speaker;
    const double took = timed([&] { speaker = make_desktop_speaker(); });
    EXPECT_NE(dynamic_cast<EspeakSpeaker*>(speaker.get()), nullptr);
    std::printf("choosing espeak-ng took %.3f s\n", took);
    try {
        SpeechDispatcherSpeaker direct;
        FAIL() << "connected to no daemon";
    } catch (const Error& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("Cannot reach Speech Dispatcher: ", 0), 0u) << message;
        EXPECT_NE(message.find("disabled in configuration"), std::string::npos) << message;
    }
}

} // namespace
} // namespace vessa
