/*
 * Checks, table by table, the functions that take a memory line apart and those that build the
 * texts of a turn. A line splits into a head, up to and including the first tilde, and a reply;
 * picture and subject tags are read from the head. The shown form of a reply is the input of its
 * final form, which goes into the learned and log lines.
 */
#include "core/compose.h"

#include <gtest/gtest.h>

namespace vessa {
namespace {

// In the two tags, nullopt means that the head holds no tag, while an empty string means a tag
// from which no name could be read.
struct CutCase {
    std::string line;
    std::string head;
    std::string reply;
    std::optional<std::string> picture;
    std::optional<std::string> subject;
};

TEST(Compose, CuttingLines) {
    // The head is removed wherever it occurs, not just at the front: "a b ~ x a b ~ y" loses "a b
    // ~" twice and, once trimmed, leaves "x  y" with two spaces. Without a tilde the head is empty
    // and the whole line is the reply.
    const std::vector<CutCase> cases = {
        {"who are you s=bio.sbj ~ i am vessa", "who are you s=bio.sbj ~", "i am vessa", std::nullopt, "s=bio.sbj"},
        {"smile for me p=vessa5.jpg ~ there you go", "smile for me p=vessa5.jpg ~", "there you go", "vessa5",
         std::nullopt},
        {"", "", "", std::nullopt, std::nullopt},
        {"hello~hi there", "hello~", "hi there", std::nullopt, std::nullopt},
        {"how are you ~ i feel s=good.sbj", "how are you ~", "i feel s=good.sbj", std::nullopt, std::nullopt},
        {"a b ~ x a b ~ y", "a b ~", "x  y", std::nullopt, std::nullopt},
        {"hi s=greet.sbj p= vessa2.jpg ~ hello", "hi s=greet.sbj p= vessa2.jpg ~", "hello", "vessa2", "s=greet.sbj"},
        {"hi ~ hi ~ there", "hi ~", "there", std::nullopt, std::nullopt},
        {"no tilde s=x.sbj p=y.jpg", "", "no tilde s=x.sbj p=y.jpg", std::nullopt, std::nullopt},
        {"q p=pic ~ r", "q p=pic ~", "r", "", std::nullopt},
        {"q .jpg p=pic ~ r", "q .jpg p=pic ~", "r", "", std::nullopt},
        {"q s=open ~ r", "q s=open ~", "r", std::nullopt, ".sbj"},
        {"p=p=x.jpg ~ r", "p=p=x.jpg ~", "r", "x", std::nullopt},
    };
    for (const CutCase& c : cases) {
        const std::string_view head = head_of(c.line);
        EXPECT_EQ(head, c.head) << c.line;
        EXPECT_EQ(reply_text(c.line), c.reply) << c.line;
        EXPECT_EQ(picture_tag(head), c.picture) << c.line;
        EXPECT_EQ(subject_tag(head), c.subject) << c.line;
    }
}

struct FormCase {
    std::string reply;
    std::string shown;
    std::string final;
};

TEST(Compose, ShownAndFinalForms) {
    // Showing raises the first letter, accented or not, and adds a full stop whatever the ending.
    // The final form drops ".", "!" and "?" anywhere and lowers only ASCII letters, so "Élan ÉTÉ."
    // becomes "Élan ÉtÉ".
    const std::vector<FormCase> cases = {
        {"hi, nice to see you!", "Hi, nice to see you!.", "hi, nice to see you"},
        {"I am not sure", "I am not sure.", "i am not sure"},
        {"really?", "Really?.", "really"},
        {"wait...", "Wait....", "wait"},
        {"done.", "Done..", "done"},
        {"", ".", ""},
        {"élan ÉTÉ", "Élan ÉTÉ.", "Élan ÉtÉ"},
        {"what?! no", "What?! no.", "what no"},
    };
    for (const FormCase& c : cases) {
        const std::string shown = shown_reply(c.reply);
        EXPECT_EQ(shown, c.shown) << c.reply;
        EXPECT_EQ(final_reply(shown), c.final) << c.reply;
    }
}

TEST(Compose, LearnedAndLogLines) {
    EXPECT_EQ(learned_line(" hello there!  ", "hi, nice to see you"), "hello there! ~ hi, nice to see you");
    // A blank prompt still yields a line with the separator, so it can be cut again later.
    EXPECT_EQ(learned_line("   ", ""), " ~ ");
    EXPECT_EQ(log_line("Hello there!", "hi, nice to see you"),
              "user input:=  Hello there!   bots response:= hi, nice to see you\r\n");
    EXPECT_EQ(log_line("two\nlines", "ok"), "user input:=  two\nlines   bots response:= ok\r\n");
}

} // namespace
} // namespace vessa
