#include "media/speech.h"

#include "core/error.h"
#include "sound_setup.h"

#include <gtest/gtest.h>

namespace vessa {
namespace {

using test::SoundSetup;

// In place before any test reaches the engine, whatever order the tests run in.
const bool sound_prepared = (SoundSetup::instance().use_silent_device(), true);

TEST(EspeakSpeaker, SpeaksThroughAWorkingDevice) {
    EspeakSpeaker speaker;
    EXPECT_NO_THROW(speaker.speak("Hello, I am Vessa. Café, déjà vu."));
    EXPECT_NO_THROW(speaker.speak(""));
    EspeakSpeaker second;
    EXPECT_NO_THROW(second.speak("A second speaker shares the engine."));
}

// After the sound card has been opened the engine could not return to it, so memory synthesis says no instead.
TEST(EspeakSpeaker, MemorySynthesisIsRefusedOnceSpeechWentToTheSoundCard) {
    EspeakSpeaker speaker;
    speaker.speak("hello");
    EspeakMemorySynth synth;
    EXPECT_THROW(synth.synthesize("hello"), Error);
    EXPECT_NO_THROW(speaker.speak("still speaking"));
}

} // namespace
} // namespace vessa
