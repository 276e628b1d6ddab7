#include "core/replacements.h"
#include "core/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Checks the replacement pairs shipped in data/ as the chat engine will read and apply them.
namespace vessa {
namespace {

const std::filesystem::path source_dir = VESSA_SOURCE_DIR;

Replacements shipped_pairs() {
    return make_replacements(load_text_list(source_dir / "data/replacements.txt").lines);
}

// Pairs apply to the lower-cased input as plain substrings, so a short or upper-case left side would break words.
TEST(ShippedReplacements, EveryLineIsAPairSafeInsideWords) {
    const Replacements pairs = shipped_pairs();
    ASSERT_FALSE(pairs.lines.empty());
    for (std::size_t i = 0; i < pairs.lines.size(); ++i) {
        SCOPED_TRACE(pairs.lines[i]);
        EXPECT_NE(pairs.lines[i].find(" = "), std::string::npos);
        EXPECT_GE(pairs.left[i].size(), 3u);
        EXPECT_FALSE(pairs.right[i].empty());
        for (const char c : pairs.left[i]) {
            EXPECT_FALSE(c >= 'A' && c <= 'Z');
        }
    }
}

struct ExpansionCase {
    const char* typed;
    const char* expected;
};

class ShippedReplacementsExpand : public ::testing::TestWithParam<ExpansionCase> {};

// Applied in file order, no pair may undo or mangle the result of an earlier one.
TEST_P(ShippedReplacementsExpand, TypedTextAsIntended) {
    std::string text = GetParam().typed;
    apply_replacements(text, shipped_pairs());
    EXPECT_EQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sentences, ShippedReplacementsExpand,
    ::testing::Values(ExpansionCase{"what's your name", "what is your name"},
                      ExpansionCase{"i'm sure you're right", "i am sure you are right"},
                      ExpansionCase{"she's nice and she'll stay", "she is nice and she will stay"},
                      ExpansionCase{"i don't know why it doesn't work", "i do not know why it does not work"},
                      ExpansionCase{"we weren't there, they aren't here", "we were not there, they are not here"},
                      ExpansionCase{"whatsoever the weather, wonton soup", "whatsoever the weather, wonton soup"},
                      ExpansionCase{"thx, i can't wait", "thanks, i cannot wait"}));

} // namespace
} // namespace vessa
