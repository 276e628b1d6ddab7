#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reading Vessa's replies aloud. The speech engine is process-global: every object below shares one engine, which
// the first of them starts and which stays up until the program ends, because espeak-ng cannot be started a second
// time. Calls from several threads are serialised, so a sentence being spoken holds up the next call until it ends.
namespace vessa {

/// Anything that can say a text aloud; the interface lets the program run with a silent stand-in.
class Speaker {
public:
    virtual ~Speaker();
    /// Says the UTF-8 text and returns once it has been spoken; throws Error when it cannot be spoken.
    virtual void speak(const std::string& utf8) = 0;
};

/// Says texts through the sound card with espeak-ng.
class EspeakSpeaker final : public Speaker {
public:
    /// Starts the engine without touching the sound card; throws Error when the engine's data cannot be loaded.
    EspeakSpeaker();
    ~EspeakSpeaker() override;
    EspeakSpeaker(const EspeakSpeaker&) = delete;
    EspeakSpeaker& operator=(const EspeakSpeaker&) = delete;

    /// Opens the sound output if needed and says the text; a failure leaves nothing behind, so the next call retries.
    void speak(const std::string& utf8) override;
};

/// Mono 16-bit PCM produced by the engine.
struct SpeechSamples {
    int sample_rate = 0;
    std::vector<std::int16_t> samples;

    /// Returns the length of the sound in seconds.
    double seconds() const { return sample_rate > 0 ? static_cast<double>(samples.size()) / sample_rate : 0.0; }
};

/// Synthesises texts into memory with the same engine and voice, without any sound device. It refuses to work
/// once an EspeakSpeaker in the same program has spoken, so a program uses one or the other.
class EspeakMemorySynth {
public:
    /// Starts the engine; throws Error when the engine's data cannot be loaded.
    EspeakMemorySynth();
    ~EspeakMemorySynth();
    EspeakMemorySynth(const EspeakMemorySynth&) = delete;
    EspeakMemorySynth& operator=(const EspeakMemorySynth&) = delete;

    /// Returns the samples the engine produces for the UTF-8 text; throws Error with the engine's message on failure.
    SpeechSamples synthesize(const std::string& utf8);
};

} // namespace vessa
