/*
 * Checks the greeting for an hour of the day and the messages drawn from memory lines that mention
 * motivation. The text rules are tested directly on single lines, then the draw through a
 * ChatEngine. SequenceRandom supplies scripted draws and records the bound of each, which shows
 * how many lines were eligible.
 */
#include "core/chat_engine.h"
#include "core/proactive.h"

#include "engine_doubles.h"

#include <gtest/gtest.h>

namespace vessa {
namespace {

using test::SequenceRandom;

TEST(Proactive, GreetingByHour) {
    // Both sides of each change of greeting; evening runs past midnight through hour 0, and its
    // trailing space is part of the expected text.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "Good evening. "},   {1, "Good morning."},   {11, "Good morning."},  {12, "Good afternoon."},
        {17, "Good afternoon."}, {18, "Good evening. "}, {23, "Good evening. "},
    };
    for (const auto& [hour, greeting] : cases) {
        EXPECT_EQ(greeting_for_hour(hour), greeting) << hour;
    }
}

TEST(Proactive, RandomMessageTexts) {
    // The text after the separator, or the whole line without one, is trimmed, capitalised and
    // given a full stop even after other punctuation; an empty reply leaves just the stop.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"keep going s=motivation.sbj ~ you can do it", "You can do it."},
        {"motivation is key", "Motivation is key."},
        {"go s=motivation.sbj ~ never give up!", "Never give up!."},
        {"go motivation ~ rest.", "Rest.."},
        {"motivation ~ go for it!", "Go for it!."},
        {"motivation ~ done.", "Done.."},
        {"  motivation  ", "Motivation."},
        {"motivation ~ ", "."},
    };
    for (const auto& [line, message] : cases) {
        EXPECT_EQ(random_message_text(line), message) << line;
    }
}

TEST(Proactive, RandomMessagesDrawOnlyFromThePool) {
    ChatEngine engine;
    engine.memory().append("Motivation with a capital is not in the pool ~ no");
    engine.memory().append("keep going s=motivation.sbj ~ you can do it");
    engine.memory().append("plain ~ line");
    engine.memory().append("motivation is key");
    SequenceRandom random({0, 1, 1});
    EXPECT_EQ(engine.random_message(random), "You can do it.");
    EXPECT_EQ(engine.random_message(random), "Motivation is key.");
    engine.memory().append("more motivation ~ later lines join the pool");
    EXPECT_EQ(engine.random_message(random), "Motivation is key.");
    // One draw per message, bounded by the pool and not the memory: two of four lines, then three
    // of five.
    EXPECT_EQ(random.bounds, (std::vector<std::uint32_t>{2, 2, 3}));
}

TEST(Proactive, EmptyPoolPostsNothing) {
    ChatEngine engine;
    SequenceRandom random;
    EXPECT_EQ(engine.random_message(random), std::nullopt);
    engine.seed_memory();
    EXPECT_EQ(engine.random_message(random), std::nullopt);
    // With no eligible line, the seeded memory included, no number is drawn.
    EXPECT_TRUE(random.bounds.empty());
}

// One qualifying line among a million: the draw must not depend on luck.
TEST(Proactive, RarePoolLineIsFoundAtOnce) {
    ChatEngine engine;
    for (int i = 0; i < 1'000'000; ++i) {
        engine.memory().append(i == 765'432 ? "rare motivation ~ found" : "filler ~ line");
    }
    SequenceRandom random({12345});
    EXPECT_EQ(engine.random_message(random), "Found.");
}

} // namespace
} // namespace vessa
