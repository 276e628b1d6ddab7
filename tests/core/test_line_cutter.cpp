#include "core/line_cutter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace vessa;
using namespace std::string_literals;

namespace {

using Lines = std::vector<std::string>;

template <LineBreaks Breaks, AfterLastBreak After> Lines cut(std::string_view text) {
    Lines lines;
    LineCutter<Breaks, After> cutter(text);
    for (std::string_view line; cutter.next(line);) {
        // Every line is a view into the text itself.
        EXPECT_TRUE(line.data() >= text.data() && line.data() + line.size() <= text.data() + text.size());
        lines.emplace_back(line);
    }
    std::string_view after;
    EXPECT_FALSE(cutter.next(after)) << "a cutter that has said it is done stays done";
    return lines;
}

// The six ways, chosen at run time for the tables.
struct Way {
    LineBreaks breaks;
    AfterLastBreak after;
};

Lines cut(Way way, std::string_view text) {
    using enum LineBreaks;
    using enum AfterLastBreak;
    switch (way.breaks) {
    case All:
        return way.after == Nothing ? cut<All, Nothing>(text) : cut<All, EmptyLine>(text);
    case LfOrCrLf:
        return way.after == Nothing ? cut<LfOrCrLf, Nothing>(text) : cut<LfOrCrLf, EmptyLine>(text);
    case LfOnly:
        return way.after == Nothing ? cut<LfOnly, Nothing>(text) : cut<LfOnly, EmptyLine>(text);
    }
    return {};
}

std::string name_of(Way way) {
    const char* const breaks[] = {"All", "LfOrCrLf", "LfOnly"};
    return std::string(breaks[static_cast<int>(way.breaks)]) +
           (way.after == AfterLastBreak::Nothing ? "/Nothing" : "/EmptyLine");
}

constexpr Way kWays[] = {
    {LineBreaks::All, AfterLastBreak::Nothing},      {LineBreaks::All, AfterLastBreak::EmptyLine},
    {LineBreaks::LfOrCrLf, AfterLastBreak::Nothing}, {LineBreaks::LfOrCrLf, AfterLastBreak::EmptyLine},
    {LineBreaks::LfOnly, AfterLastBreak::Nothing},   {LineBreaks::LfOnly, AfterLastBreak::EmptyLine},
};

// The literal reading, a byte at a time: the oracle for the cutter's searches.
Lines reference_cut(Way way, std::string_view text) {
    Lines lines;
    std::string line;
    bool after_break = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        const bool cr_breaks = way.breaks == LineBreaks::All || (way.breaks == LineBreaks::LfOrCrLf && crlf);
        if (text[i] == '\n' || (text[i] == '\r' && cr_breaks)) {
            lines.push_back(line);
            line.clear();
            after_break = true;
            i += crlf ? 1 : 0;
        } else {
            line += text[i];
            after_break = false;
        }
    }
    if (!after_break || way.after == AfterLastBreak::EmptyLine) {
        lines.push_back(line);
    }
    return lines;
}

TEST(LineCutter, CutsAsEachWaySays) {
    struct Case {
        std::string text;
        Lines all;      // LineBreaks::All, AfterLastBreak::Nothing: how a knowledge file is read
        Lines lf_crlf;  // LineBreaks::LfOrCrLf, AfterLastBreak::Nothing
        Lines lf_empty; // LineBreaks::LfOnly, AfterLastBreak::EmptyLine: pieces between LFs
    };
    const Case cases[] = {
        {"", {}, {}, {""}},
        {"a", {"a"}, {"a"}, {"a"}},
        {"a\n", {"a"}, {"a"}, {"a", ""}},
        {"a\r\n", {"a"}, {"a"}, {"a\r", ""}},
        {"a\r", {"a"}, {"a\r"}, {"a\r"}}, // a lone CR at the very end
        {"\r", {""}, {"\r"}, {"\r"}},
        {"\n", {""}, {""}, {"", ""}},
        {"\r\n", {""}, {""}, {"\r", ""}},
        {"\n\r", {"", ""}, {"", "\r"}, {"", "\r"}},
        {"\n\n", {"", ""}, {"", ""}, {"", "", ""}},
        {"a\nb", {"a", "b"}, {"a", "b"}, {"a", "b"}}, // no break after the last line
        {"a\r\nb\r\n", {"a", "b"}, {"a", "b"}, {"a\r", "b\r", ""}},
        {"a\nb\r\nc\rd", {"a", "b", "c", "d"}, {"a", "b", "c\rd"}, {"a", "b\r", "c\rd"}},
        {"a\n\nb\n", {"a", "", "b"}, {"a", "", "b"}, {"a", "", "b", ""}},
        {"a\r\rb", {"a", "", "b"}, {"a\r\rb"}, {"a\r\rb"}},
        {"a\r\r\n", {"a", ""}, {"a\r"}, {"a\r\r", ""}}, // a lone CR, then a CR LF
        {"a\n\r\nb", {"a", "", "b"}, {"a", "", "b"}, {"a", "\r", "b"}},
        {"\r\r\n\n", {"", "", ""}, {"\r", ""}, {"\r\r", "", ""}},
        {"  padded \t\r\n\t", {"  padded \t", "\t"}, {"  padded \t", "\t"}, {"  padded \t\r", "\t"}},
        {"x\0y\n"s, {"x\0y"s}, {"x\0y"s}, {"x\0y"s, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ((cut<LineBreaks::All, AfterLastBreak::Nothing>(c.text)), c.all);
        EXPECT_EQ((cut<LineBreaks::LfOrCrLf, AfterLastBreak::Nothing>(c.text)), c.lf_crlf);
        EXPECT_EQ((cut<LineBreaks::LfOnly, AfterLastBreak::EmptyLine>(c.text)), c.lf_empty);
        // The other ways differ from these only in the empty line after a final break.
        for (const Way way : kWays) {
            SCOPED_TRACE(name_of(way));
            EXPECT_EQ(cut(way, c.text), reference_cut(way, c.text));
        }
    }
}

TEST(LineCutter, AgreesWithTheLiteralReadingOnGeneratedTexts) {
    std::mt19937 random(29);
    const char alphabet[] = {'a', 'b', '\r', '\n'};
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 40, 'a');
        for (char& c : text) {
            c = alphabet[random() % std::size(alphabet)];
        }
        SCOPED_TRACE(::testing::PrintToString(text));
        for (const Way way : kWays) {
            SCOPED_TRACE(name_of(way));
            ASSERT_EQ(cut(way, text), reference_cut(way, text));
        }
    }
}

// A text cut in two just after an LF has the lines of its two parts, which is how a large memory is read in halves;
// between the CR and the LF of a CR LF it does not: the CR ends a line, and the LF an empty one.
TEST(LineCutter, PartsSplitAfterAnLfHaveTheLinesOfTheWhole) {
    const std::string text = "one\r\ntwo\nthree\rfour\r\n\r\nfive";
    const Lines whole = cut<LineBreaks::All, AfterLastBreak::Nothing>(text);
    for (std::size_t split = 0; split <= text.size(); ++split) {
        SCOPED_TRACE(split);
        Lines parts = cut<LineBreaks::All, AfterLastBreak::Nothing>(std::string_view(text).substr(0, split));
        const Lines second = cut<LineBreaks::All, AfterLastBreak::Nothing>(std::string_view(text).substr(split));
        parts.insert(parts.end(), second.begin(), second.end());
        const bool after_lf = split > 0 && text[split - 1] == '\n';
        const bool inside_crlf = split > 0 && split < text.size() && text[split - 1] == '\r' && text[split] == '\n';
        if (after_lf || split == 0) {
            EXPECT_EQ(parts, whole);
        } else if (inside_crlf) {
            EXPECT_EQ(parts.size(), whole.size() + 1);
        }
    }
}

TEST(ScanLines, GivesTheCuttersLinesAsRanges) {
    const std::string text = "a\r\nb\rc\n\nd";
    Lines all, lf_crlf;
    scan_lines(text, [&](const char* begin, const char* end) { all.emplace_back(begin, end); });
    scan_lines<LineBreaks::LfOrCrLf>(text,
                                     [&](const char* begin, const char* end) { lf_crlf.emplace_back(begin, end); });
    EXPECT_EQ(all, (Lines{"a", "b", "c", "", "d"}));
    EXPECT_EQ(lf_crlf, (Lines{"a", "b\rc", "", "d"}));
}

} // namespace
