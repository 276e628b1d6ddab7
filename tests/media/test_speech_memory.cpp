#include "media/speech.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vessa {
namespace {

void expect_audible(const SpeechSamples& speech) {
    EXPECT_EQ(speech.sample_rate, 22050);
    EXPECT_TRUE(std::any_of(speech.samples.begin(), speech.samples.end(), [](std::int16_t s) { return s > 1000; }));
}

TEST(EspeakMemorySynth, ShortSentenceLastsAFractionOfASecond) {
    EspeakMemorySynth synth;
    const SpeechSamples speech = synth.synthesize("hello there");
    EXPECT_GT(speech.seconds(), 0.2);
    EXPECT_LT(speech.seconds(), 3.0);
    expect_audible(speech);
}

TEST(EspeakMemorySynth, LongerTextGivesLongerSound) {
    EspeakMemorySynth synth;
    const double short_text = synth.synthesize("hello").seconds();
    const double long_text =
        synth.synthesize("hello, how are you today? I have been waiting for you all day.").seconds();
    EXPECT_GT(long_text, 2 * short_text);
}

TEST(EspeakMemorySynth, AcceptsUtf8BeyondAscii) {
    EspeakMemorySynth synth;
    const SpeechSamples speech = synth.synthesize("Café déjà vu — naïve “quotes” ♥");
    EXPECT_GT(speech.seconds(), 0.5);
    expect_audible(speech);
}

TEST(EspeakMemorySynth, EmptyTextIsSilentNotAnError) {
    EspeakMemorySynth synth;
    EXPECT_LT(synth.synthesize("").seconds(), 0.2);
}

// The engine is shared and never restarted, so objects coming and going must not disturb it. Its voice wavers
// a little at random, so two runs of the same text differ in their samples but hardly in their length.
TEST(EspeakMemorySynth, KeepsWorkingAsObjectsComeAndGo) {
    const double first = EspeakMemorySynth().synthesize("hello there").seconds();
    const double second = EspeakMemorySynth().synthesize("hello there").seconds();
    EspeakMemorySynth a;
    EspeakMemorySynth b;
    const double third = a.synthesize("hello there").seconds();
    const double fourth = b.synthesize("hello there").seconds();
    for (const double seconds : {second, third, fourth}) {
        EXPECT_NEAR(seconds, first, 0.1 * first);
    }
}

} // namespace
} // namespace vessa
