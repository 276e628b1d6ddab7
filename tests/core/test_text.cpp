/*
 * Pins down the string helpers byte by byte, mostly through tables of input and expected output.
 * lower_ascii, replace_all and halve_space_runs change the string they are given, so those tests
 * work on a copy or a local, while trim, upper_first and contains only return a result.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace vessa {
namespace {

TEST(Text, LowerCasingTouchesOnlyAsciiLetters) {
    std::string text = "ÄBC Éclair ZZ[@]";
    lower_ascii(text);
    EXPECT_EQ(text, "Äbc Éclair zz[@]");
}

TEST(Text, TrimRemovesControlBytesAndSpacesOnly) {
    EXPECT_EQ(trim(std::string_view("\t\r\n  a b \x01\x1f ", 11)), "a b");
    // The explicit length keeps both NUL bytes in the view; built from the bare literal it would
    // end at the first one and be empty.
    EXPECT_EQ(trim(std::string_view("\0x\0", 3)), "x");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim("\xc2\xa0x\xc2\xa0"), "\xc2\xa0x\xc2\xa0"); // a no-break space is not trimmed
}

struct ReplaceCase {
    std::string text, from, to, expected;
};

TEST(Text, ReplaceAllIsLeftToRightWithoutRescan) {
    // In "aaa" the match at 0 becomes "b" and the search goes on behind it, which leaves one "a".
    // Rescanning would never finish on "ab" to "abab". An empty search text changes nothing.
    const std::vector<ReplaceCase> cases = {
        {"aaa", "aa", "b", "ba"},  {"abab", "ab", "abab", "abababab"}, {"xyz", "", "q", "xyz"},
        {"a.b.c", ".", "", "abc"}, {"none", "zz", "y", "none"},        {"aa", "a", "aa", "aaaa"},
    };
    for (const ReplaceCase& c : cases) {
        std::string text = c.text;
        replace_all(text, c.from, c.to);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.from;
    }
}

TEST(Text, SpaceRunsAreHalvedInOnePass) {
    // A run of n spaces shrinks to n / 2 rounded up: 4 become 2, 5 become 3, and a single space
    // stays.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a b", "a b"}, {"a  b", "a b"}, {"a   b", "a  b"}, {"a    b", "a  b"}, {"a     b", "a   b"},
    };
    for (const auto& [text, expected] : cases) {
        std::string halved = text;
        halve_space_runs(halved);
        EXPECT_EQ(halved, expected);
    }
}

TEST(Text, UpperFirstFollowsUnicode) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"hello", "Hello"},
        {"élan", "Élan"},
        {"ßx", "ßx"}, // no single upper-case ß: left as it is
        {"žena", "Žena"},
        {"", ""},
        {"1a", "1a"},
        {"\xff"
         "abc",
         "\xff"
         "abc"},
        {"ǆ", "Ǆ"},
        {"яблоко", "Яблоко"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(upper_first(text), expected) << text;
    }
}

TEST(Text, ContainsNeverFindsTheEmptyText) {
    // A plain find reports an empty needle at position 0, so contains has to rule that case out
    // itself.
    EXPECT_FALSE(contains("abc", ""));
    EXPECT_TRUE(contains("abc", "bc"));
    EXPECT_FALSE(contains("abc", "Bc"));
}

} // namespace
} // namespace vessa
