#include "media/speech.h"

#include "core/error.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <mutex>
#include <new>

namespace vessa {
namespace {

enum class Output { None, Audio, Memory };

std::string status_message(espeak_ng_STATUS status) {
    char buffer[512] = {};
    espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
    return buffer[0] != '\0' ? std::string(buffer) : "Speech engine error " + std::to_string(status);
}

void check(espeak_ng_STATUS status) {
    if (status != ENS_OK) {
        throw Error(status_message(status));
    }
}

// espeak-ng keeps its state in globals and hangs when started again after espeak_ng_Terminate, so it is started
// once and stopped only when the program ends.
class Engine {
public:
    static Engine& instance() {
        static Engine engine;
        return engine;
    }

    ~Engine() {
        std::lock_guard lock(mutex_);
        if (started_) {
            espeak_ng_Terminate();
        }
    }

    void start() {
        std::lock_guard lock(mutex_);
        if (started_) {
            return;
        }
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        const espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        espeak_ng_ClearErrorContext(&context);
        check(status);
        espeak_SetSynthCallback(&Engine::collect);
        started_ = true;
    }

    void speak(const std::string& utf8) {
        std::lock_guard lock(mutex_);
        use_output(Output::Audio);
        const espeak_ng_STATUS status = synthesize(utf8);
        check(status);
        sound_card_open_ = true;
    }

    SpeechSamples synthesize_to_memory(const std::string& utf8) {
        std::lock_guard lock(mutex_);
        // Back in audio mode the engine would try to open the still open device again and fail for good.
        if (sound_card_open_) {
            throw Error("Speech cannot be synthesised to memory once it has been played through the sound card");
        }
        use_output(Output::Memory);
        SpeechSamples result;
        sink_ = &result.samples;
        sink_failed_ = false;
        const espeak_ng_STATUS status = synthesize(utf8);
        sink_ = nullptr;
        check(status);
        if (sink_failed_) {
            throw Error("Out of memory while synthesising speech");
        }
        result.sample_rate = espeak_ng_GetSampleRate();
        return result;
    }

private:
    Engine() = default;

    // The audio device is opened by the first synthesis after this, not here, and again after each failure.
    void use_output(Output wanted) {
        if (output_ == wanted) {
            return;
        }
        const int mode =
            wanted == Output::Audio ? ENOUTPUT_MODE_SYNCHRONOUS | ENOUTPUT_MODE_SPEAK_AUDIO : ENOUTPUT_MODE_SYNCHRONOUS;
        check(espeak_ng_InitializeOutput(static_cast<espeak_ng_OUTPUT_MODE>(mode), 0, nullptr));
        output_ = wanted;
        // Vessa is a young woman; the plain English voice is the fallback when the female variant is missing.
        if (espeak_ng_SetVoiceByName("en+f3") != ENS_OK) {
            espeak_ng_SetVoiceByName("en");
        }
    }

    // espeak_ng_Synchronize also clears the error of a failed synthesis, which would otherwise fail the next one.
    static espeak_ng_STATUS synthesize(const std::string& utf8) {
        const espeak_ng_STATUS status = espeak_ng_Synthesize(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0,
                                                             espeakCHARS_UTF8, nullptr, nullptr);
        const espeak_ng_STATUS synchronised = espeak_ng_Synchronize();
        return status != ENS_OK ? status : synchronised;
    }

    // Runs inside the engine's C code on the synthesising thread, which holds mutex_; nothing may be thrown here.
    static int collect(short* wave, int count, espeak_EVENT* /*events*/) {
        Engine& engine = instance();
        if (engine.sink_ == nullptr || wave == nullptr || count <= 0) {
            return 0;
        }
        try {
            engine.sink_->insert(engine.sink_->end(), wave, wave + count);
        } catch (const std::bad_alloc&) {
            engine.sink_failed_ = true;
            return 1;
        }
        return 0;
    }

    std::mutex mutex_;
    bool started_ = false;
    bool sound_card_open_ = false;
    Output output_ = Output::None;
    std::vector<std::int16_t>* sink_ = nullptr;
    bool sink_failed_ = false;
};

} // namespace

Speaker::~Speaker() = default;

EspeakSpeaker::EspeakSpeaker() {
    Engine::instance().start();
}

EspeakSpeaker::~EspeakSpeaker() = default;

void EspeakSpeaker::speak(const std::string& utf8) {
    Engine::instance().speak(utf8);
}

EspeakMemorySynth::EspeakMemorySynth() {
    Engine::instance().start();
}

EspeakMemorySynth::~EspeakMemorySynth() = default;

SpeechSamples EspeakMemorySynth::synthesize(const std::string& utf8) {
    return Engine::instance().synthesize_to_memory(utf8);
}

} // namespace vessa
