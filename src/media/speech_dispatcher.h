#pragma once

#include "core/error.h"
#include "media/speech.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// Speech through the desktop's speech service, so Vessa speaks with the synthesizer, voice, rate and language the
// user chose for every program. The service answers asynchronously; the speaker turns that back into a call that
// returns once the message has been spoken.
namespace vessa {

/// How long a message may take before the daemon is given up on: a fixed part for starting the synthesizer and
/// for other programs' speech queued ahead, and a part for each byte of the text. Once the message has begun,
/// neither start-up nor a queue is left, so it must end within the per-byte part and `after_begin`: a daemon whose
/// sound output cannot be opened accepts a message, reports it begun, and never ends it.
struct SpeechWaitLimit {
    std::chrono::milliseconds fixed{15000};
    // 150 ms a byte is under 7 characters a second, slower than the slowest rate of common synthesizers.
    std::chrono::milliseconds per_byte{150};
    // Between the daemon's report that a message began and its first sound, on a busy machine.
    std::chrono::milliseconds after_begin{3000};

    /// Returns the longest wait for a text of this many bytes.
    std::chrono::milliseconds for_text(std::size_t bytes) const {
        return fixed + per_byte * static_cast<std::chrono::milliseconds::rep>(bytes);
    }
};

/// The failure of a message the daemon accepted and never played to its end in time: it cannot speak at all,
/// not just this once.
class SpeechServiceSilent : public Error {
public:
    using Error::Error;
};

/// Says texts through Speech Dispatcher with the daemon's own settings; Vessa sets no voice, rate or language.
class SpeechDispatcherSpeaker final : public Speaker {
public:
    /// Connects as the service's own clients do (SPEECHD_ADDRESS, else the user's socket, starting the daemon
    /// when it is not running); throws Error with the service's reason when none can be reached.
    explicit SpeechDispatcherSpeaker(SpeechWaitLimit limit = {});
    ~SpeechDispatcherSpeaker() override;
    SpeechDispatcherSpeaker(const SpeechDispatcherSpeaker&) = delete;
    SpeechDispatcherSpeaker& operator=(const SpeechDispatcherSpeaker&) = delete;

    /// Queues the text and waits for the end (or cancelling) of that message; throws Error with the daemon's
    /// answer when it refuses the text or goes away; SpeechServiceSilent when it stays silent past the limit, the
    /// message then being cancelled without waiting for the daemon. After a failure the next call connects afresh.
    void speak(const std::string& utf8) override;

private:
    class Connection;

    SpeechWaitLimit limit_;
    std::unique_ptr<Connection> connection_;
};

/// Speech Dispatcher until it turns out unable to speak, then espeak-ng for the rest of the session.
class DesktopSpeaker final : public Speaker {
public:
    using Fallback = std::function<std::unique_ptr<Speaker>()>;

    /// Speaks through the service, and through what the fallback makes once the service turned out silent.
    explicit DesktopSpeaker(
        std::unique_ptr<SpeechDispatcherSpeaker> service,
        Fallback fallback = [] { return std::make_unique<EspeakSpeaker>(); });

    /// Says the text with the current voice; the message the service turned out silent on throws, once, an
    /// Error that says the voice has changed, and is not spoken.
    void speak(const std::string& utf8) override;

    /// Returns true until the service has been given up on.
    bool uses_speech_dispatcher() const { return service_ != nullptr; }

private:
    std::unique_ptr<SpeechDispatcherSpeaker> service_;
    Fallback make_fallback_;
    std::unique_ptr<Speaker> fallback_;
};

/// Returns the desktop's voice: Speech Dispatcher (a DesktopSpeaker) when one can be reached now, otherwise
/// espeak-ng directly.
std::unique_ptr<Speaker> make_desktop_speaker();

} // namespace vessa
