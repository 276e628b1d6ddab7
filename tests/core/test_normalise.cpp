/*
 * Runs typed input through the steps that ready it for matching: normalise_input lowercases and
 * pads it, then applies the replacement pairs, and the result is tested for a picture request.
 * When it is one, remove_picture_phrases edits the same string in place and the trimmed rest is
 * what was asked for. Separate tables check how a replacement line is split, which names may
 * become a picture file, and how far the pairs may grow a text before apply_replacements throws.
 */
#include "core/error.h"
#include "core/normalise.h"
#include "core/text.h"

#include "core_checks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vessa {
namespace {

// after_request is compared only when picture is true; the other rows leave it empty.
struct NormaliseCase {
    std::string typed;
    std::string padded;
    bool picture;
    std::string after_request; // the input once the phrases are removed and it is trimmed
};

// Outer whitespace goes before one space is put on each side, so empty input gives two spaces.
// Inner spaces are halved in a single pass: three become two, not one. Only ASCII letters are
// lowered, so the É stays. Phrases match inside words too: "show me" is cut out of "show meat",
// leaving "at".
TEST(Normalise, WorkedExamples) {
    const std::vector<NormaliseCase> cases = {
        {"  Hello   THERE ", " hello  there ", false, ""},
        {"Where do you live?", " where do you live? ", false, ""},
        {"Show me your cat", " show me your cat ", true, "cat"},
        {"can i see a photo of you", " can i see a photo of you ", true, "photo of you"},
        {"I want to show meat", " i want to show meat ", true, "i want to at"},
        {"SHOW ME", " show me ", true, ""},
        {"", "  ", false, ""},
        {"\t\r\nhi\n", " hi ", false, ""},
        {"line one\nline two", " line one\nline two ", false, ""},
        {"ÉCOLE Ünd", " École Ünd ", false, ""},
    };
    for (const NormaliseCase& c : cases) {
        std::string input = normalise_input(c.typed, {});
        EXPECT_EQ(input, c.padded) << c.typed;
        ASSERT_EQ(is_picture_request(input), c.picture) << c.typed;
        if (c.picture) {
            remove_picture_phrases(input);
            EXPECT_EQ(std::string(trim(input)), c.after_request) << c.typed;
        }
    }
}

TEST(Normalise, ReplacementsRunInFileOrderBeforeThePictureTest) {
    const Replacements pairs = make_replacements({"whats = what is", "what is = show me", "", "x=y", "a = b = c"});
    // Each pair works on the result of the one before: "whats up" becomes "what is up", then "show
    // me up". In the reverse order it would stop at "what is up".
    EXPECT_EQ(normalise_input("Whats  up", pairs), " show me up ");
    EXPECT_TRUE(is_picture_request(normalise_input("whats", pairs)));
    EXPECT_EQ(normalise_input("a", pairs), " b = c ");
    // A line without " = " has an empty left side, and such a pair changes nothing.
    EXPECT_EQ(normalise_input("x=y", pairs), " x=y ");
}

// Neither side is trimmed. Without a separator the left side is empty and the right is what
// follows the first two bytes: "y" for "x=y", nothing for "ab".
TEST(Normalise, ReplacementLinesSplitAtTheFirstSeparator) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"whats = what is", "whats", "what is"},
        {"a = b = c", "a", "b = c"},
        {"x=y", "", "y"},
        {"", "", ""},
        {"ab", "", ""},
        {" =  = ", "", " = "},
        {"  lead = trail  ", "  lead", "trail  "},
    };
    for (const auto& [line, left, right] : cases) {
        const auto [l, r] = split_replacement(line);
        EXPECT_EQ(l, left) << line;
        EXPECT_EQ(r, right) << line;
    }
}

// With ".jpg" appended, "." and ".." are plain names of the current folder; only "/" and NUL could reach elsewhere.
TEST(Normalise, PictureNamesStayInTheCurrentDirectory) {
    // The NUL rows give their length explicitly, since a view made from a plain literal would end
    // at the NUL.
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"cat", "cat.jpg"},
        {"", ".jpg"},
        {"photo of you", "photo of you.jpg"},
        {".", "..jpg"},
        {"..", "...jpg"},
        {"...", "....jpg"},
        {"../cat", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"a/b", std::nullopt},
        {"/", std::nullopt},
        {std::string_view("a\0b", 3), std::nullopt},
        {std::string_view("\0", 1), std::nullopt},
    };
    for (const auto& [name, file] : cases) {
        EXPECT_EQ(safe_picture_name(name), file) << name;
    }
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

std::string growth_error(int line, const std::string& pair) {
    return "The replacements grow the input by more than 16777216 bytes at line " + std::to_string(line) +
           " of replacements.txt (\"" + pair + "\")";
}

// Only what the pairs add counts toward the 16 MiB limit: a long input passes pairs that are empty, shrink it or
// never match, and the error names the pair whose growth crossed the limit.
TEST(Normalise, ReplacementGrowthLimit) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const std::string ab = repeated("ab", 10 * kMiB); // 20 MiB
    const std::string ba = "b" + std::string(8 * kMiB, 'a');
    struct Case {
        const char* what;
        const std::string& text;
        std::vector<std::string> lines;
        std::size_t size;  // of the text after the pairs, when they complete
        std::string error; // otherwise
    };
    // Growth adds up over all pairs, and exactly 16 MiB still passes: on ba, "a = aa" adds 8 MiB
    // and "aa = aaa" another 8, so one more byte from "b = bb" fails. Shrinking is not offset: "ab
    // = b" halves 20 MiB to 10, and "b = bbb" then fails for adding 20, though the net gain would
    // be only 10.
    const Case cases[] = {
        {"an empty line", ab, {""}, 20 * kMiB, ""},
        {"a line without a separator", ab, {"ab=abababab"}, 20 * kMiB, ""},
        {"a pair that never matches", ab, {"zz = zzzzzzzz"}, 20 * kMiB, ""},
        {"a pair that shrinks", ab, {"ab = a"}, 10 * kMiB, ""},
        {"growth below the limit", ab, {"a = aa"}, 30 * kMiB, ""},
        {"growth of exactly the limit", ba, {"a = aa", "aa = aaa"}, 1 + 24 * kMiB, ""},
        {"growth over two pairs", ab, {"a = aa", "", "b = bb"}, 0, growth_error(3, "b = bb")},
        {"shrinking earns nothing back", ab, {"ab = b", "b = bbb"}, 0, growth_error(2, "b = bbb")},
        {"one byte past the limit", ba, {"a = aa", "aa = aaa", "x = y", "b = bb"}, 0, growth_error(4, "b = bb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pairs edit the text in place, so each case takes its own copy of the shared string.
        std::string text = c.text;
        std::string error;
        try {
            apply_replacements(text, make_replacements(c.lines));
        } catch (const Error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(text.size(), c.size);
        }
    }
}

// A long pair is named by its first 80 bytes at most, cut where no character is split.
TEST(Normalise, ReplacementGrowthErrorCutsALongPair) {
    const std::string e_acute = "\xC3\xA9";
    const std::string pair = e_acute + " = " + repeated(e_acute, 100);
    std::string text = e_acute;
    const std::string error =
        test::error_message([&] { apply_replacements(text, make_replacements(std::vector<std::string>(5, pair))); });
    // The é and " = " take 5 bytes and 37 more é take 74, making 79; the 80th byte would be half a
    // character, so it is dropped.
    EXPECT_EQ(error, "The replacements grow the input by more than 16777216 bytes at line 4 of replacements.txt (\"" +
                         e_acute + " = " + repeated(e_acute, 37) + "...\")");
}

} // namespace
} // namespace vessa
