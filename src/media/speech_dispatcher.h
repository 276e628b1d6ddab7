#pragma once

#include "media/speech.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

// Speech through the desktop's speech service, so Vessa speaks with the synthesizer, voice, rate and language the
// user chose for every program. The service answers asynchronously; the speaker turns that back into a call that
// returns once the message has been spoken.
namespace vessa {

/// How long a message may take before the daemon is given up on: a fixed part for starting the synthesizer and
/// for other programs' speech queued ahead, and a part for each byte of the text.
struct SpeechWaitLimit {
    std::chrono::milliseconds fixed{15000};
    // 150 ms a byte is under 7 characters a second, slower than the slowest rate of common synthesizers.
    std::chrono::milliseconds per_byte{150};

    /// Returns the longest wait for a text of this many bytes.
    std::chrono::milliseconds for_text(std::size_t bytes) const {
        return fixed + per_byte * static_cast<std::chrono::milliseconds::rep>(bytes);
    }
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
    /// answer when it refuses the text, and when the daemon goes away or stays silent past the limit. After a
    /// failure the next call connects afresh.
    void speak(const std::string& utf8) override;

private:
    class Connection;

    SpeechWaitLimit limit_;
    std::unique_ptr<Connection> connection_;
};

/// Returns the desktop's voice: Speech Dispatcher when one can be reached now, otherwise espeak-ng directly.
std::unique_ptr<Speaker> make_desktop_speaker();

} // namespace vessa
