#include "core/normalise.h"
#include "core/text.h"

#include <gtest/gtest.h>

namespace vessa {
namespace {

struct NormaliseCase {
    std::string typed;
    std::string padded;
    bool picture;
    std::string after_request; // the input once the phrases are removed and it is trimmed
};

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
    EXPECT_EQ(normalise_input("Whats  up", pairs), " show me up ");
    EXPECT_TRUE(is_picture_request(normalise_input("whats", pairs)));
    EXPECT_EQ(normalise_input("a", pairs), " b = c ");
    EXPECT_EQ(normalise_input("x=y", pairs), " x=y ");
}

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

TEST(Normalise, PictureNamesStayInTheCurrentDirectory) {
    EXPECT_EQ(safe_picture_name("cat"), "cat.jpg");
    EXPECT_EQ(safe_picture_name(""), ".jpg");
    EXPECT_EQ(safe_picture_name("photo of you"), "photo of you.jpg");
    for (const char* name : {"../cat", "/etc/passwd", "a/b", ".", ".."}) {
        EXPECT_FALSE(safe_picture_name(name)) << name;
    }
    EXPECT_FALSE(safe_picture_name(std::string_view("a\0b", 3)));
}

} // namespace
} // namespace vessa
