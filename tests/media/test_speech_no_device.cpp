#include "media/speech.h"

#include "core/error.h"
#include "sound_setup.h"

#include <gtest/gtest.h>

// A program of its own: once the engine has opened a sound device it keeps it, so a missing device can only be
// shown before anything has been spoken successfully.
namespace vessa {
namespace {

using test::SoundSetup;

const bool sound_prepared = (SoundSetup::instance().use_missing_device(), true);

TEST(EspeakSpeakerWithoutDevice, ThrowsTheEnginesMessageAndALaterCallRetries) {
    SoundSetup::instance().use_missing_device();
    EspeakSpeaker speaker; // construction alone must not need the sound card
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            speaker.speak("hello there");
            FAIL() << "spoken without a sound device";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Cannot initialize the audio device");
        }
    }
    // Nothing was opened, so the engine may still go to memory and come back.
    EXPECT_GT(EspeakMemorySynth().synthesize("hello there").seconds(), 0.2);
    // The device turns up: the very next call must use it, not repeat the old failure.
    SoundSetup::instance().use_silent_device();
    EXPECT_NO_THROW(speaker.speak("hello there"));
    EXPECT_NO_THROW(speaker.speak("and again"));
}

} // namespace
} // namespace vessa
