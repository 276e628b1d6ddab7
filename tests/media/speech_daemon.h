#pragma once

#include "jpeg_writer.h"

#include <chrono>
#include <csignal>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

// A Speech Dispatcher of the test's own: its configuration, socket and log in a temporary folder, espeak-ng as its
// synthesizer, and its sound going to a PulseAudio null sink, which plays in real time like a sound card, so a
// message takes as long to play as it lasts. The log (at its most detailed level) shows what clients sent and what
// the synthesizer made of it.
namespace vessa::test {

/// One message as the daemon's log shows it.
struct LoggedMessage {
    std::string text;
    /// Length of the sound the synthesizer made for it.
    double audio_seconds = 0;
    /// The settings the daemon handed the synthesizer for it (rate, voice, language, ...).
    std::map<std::string, std::string> settings;
};

/// Keeps speech clients of this process from reaching or starting any daemon but the one they are pointed at:
/// the user configuration they would start one with says DisableAutoSpawn.
class SpeechEnvironment {
public:
    /// Points SPEECHD_ADDRESS at a socket nobody listens on.
    SpeechEnvironment();
    ~SpeechEnvironment();
    SpeechEnvironment(const SpeechEnvironment&) = delete;
    SpeechEnvironment& operator=(const SpeechEnvironment&) = delete;

    /// Returns the private folder for files of the test's daemon.
    const TempFolder& dir() const { return dir_; }

private:
    TempFolder dir_{"vessa-media"};
    std::map<std::string, std::string> saved_;
};

/// Where the daemon's synthesizer plays: a sound server that plays in real time, or none at all, as on a desktop
/// whose sound server has not started or has crashed.
enum class DaemonSound { RealTime, None };

class SpeechDaemon {
public:
    /// Starts PulseAudio (unless sound is None) and the daemon, whose configuration is the system's plus
    /// extra_config, and points this process's speech clients at it.
    explicit SpeechDaemon(const std::string& extra_config = {}, DaemonSound sound = DaemonSound::RealTime);
    ~SpeechDaemon();
    SpeechDaemon(const SpeechDaemon&) = delete;
    SpeechDaemon& operator=(const SpeechDaemon&) = delete;

    /// Starts the daemon again on the same socket after it was killed.
    void restart();
    /// Sends the signal to the daemon and its synthesizer; SIGKILL also waits until they are gone.
    void signal(int number);
    /// Sends the signal to the synthesizer alone, which the daemon keeps talking to.
    void signal_synthesizer(int number);
    /// Waits until the daemon plays the sound of a message with this text; false when it does not within 30 s.
    bool wait_until_playing(const std::string& text) const;

    /// Returns the messages received so far, in order.
    std::vector<LoggedMessage> messages() const;
    /// Returns the settings commands ("SET SELF ...") that clients sent.
    std::vector<std::string> client_settings() const;

private:
    void start_pulseaudio();
    void start_daemon();
    std::string log() const;

    SpeechEnvironment environment_;
    pid_t pulse_ = -1;
    pid_t daemon_ = -1;
};

} // namespace vessa::test
