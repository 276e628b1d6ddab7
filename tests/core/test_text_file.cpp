/*
 * Checks the path from file bytes to lines and back, using real files in the fixture's folder.
 * Loading yields a TextList of lines plus the format they were read in, and saving needs both,
 * because the format decides the encoding and the mark. Splitting and joining are tested on their
 * own first, then whole load and save cycles, then the error messages and file_exists.
 */
#include "core/file_write.h"
#include "core/text_file.h"

#include "file_test.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using namespace vessa;
using namespace std::string_literals;

namespace {

using namespace vessa::test;

constexpr TextFormat kUtf8{Encoding::Utf8, false};

class TextFileTest : public FileTest {};

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    // The callback gets views, so each is copied into a string of its own before it is kept.
    for_each_line(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

TEST(ForEachLine, CutsAtEveryKindOfBreak) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        Lines lines;
    };
    // A break ends a line and does not open a new one, so "a\n" is one line and "" is none. CR LF
    // counts as one break, but LF CR as two: "a\r\r\n" is CR, then CR LF, giving "a" and an empty
    // line.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"\n", {""}},
        {"\r\n", {""}},
        {"\r", {""}},
        {"\n\r", {"", ""}},
        {"\r\n\r\n", {"", ""}},
        {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\r\r\n", {"a", ""}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"  padded \t\r\n\t", {"  padded \t", "\t"}}, // nothing is trimmed
        {"x\0y\n"s, {"x\0y"s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(lines_of(c.text), c.lines);
    }
}

TEST(JoinLinesCrlf, EndsEveryLineWithCrLf) {
    // No lines give no bytes, while one empty line gives a lone CR LF. Loading can therefore tell
    // the two lists apart.
    EXPECT_EQ(join_lines_crlf({}), "");
    EXPECT_EQ(join_lines_crlf({""}), "\r\n");
    EXPECT_EQ(join_lines_crlf({"a", "", " b "}), "a\r\n\r\n b \r\n");
}

TEST_F(TextFileTest, LoadThenSaveGivesTheSameBytesForWellFormedFiles) {
    // The bytes can only come back unchanged because each file that has lines ends all of them,
    // the last included, with CR LF, and the UTF-16 files consist of whole units. The files
    // holding just a mark have no lines, so the mark survives through the format alone.
    const std::string files[] = {
        "",
        "one\r\n",
        "one\r\n\r\n  two  \r\n",
        "\xEF\xBB\xBF",
        "\xEF\xBB\xBFone\r\ntwo\r\n",
        "bad \xFF\xC0 bytes kept\r\n",
        "\xFF\xFEo\0\r\0\n\0\x3D\xD8\x00\xDE\r\0\n\0"s,
        "\xFE\xFF\0o\0\r\0\n\xD8\x00\0\r\0\n"s, // lone surrogate on its own line
        "\xFF\xFE",
    };
    for (const auto& bytes : files) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        write_bytes(at("in.txt"), bytes);
        const TextList list = load_text_list(at("in.txt"));
        save_text_list(list.lines, list.format, at("out.txt"));
        EXPECT_EQ(read_bytes(at("out.txt")), bytes);
    }
}

TEST_F(TextFileTest, LoadSaveLoadKeepsLinesOfAnyFile) {
    // These files do not come back byte for byte: other breaks turn into CR LF, a missing final
    // break is added and an odd last byte is completed to a unit. "o\0d" after the LE mark loads
    // as "od" and is saved with a zero after the d. What must hold is that the lines and the
    // format stay the same.
    const std::string files[] = {
        "no final break",
        "lf\nonly\n",
        "cr\ronly\r",
        "mixed\r\n\n\r\rend",
        "\xEF\xBB\xBF\n\n",
        "\xFF\xFEl\0f\0\n\0x\0"s,
        "\xFF\xFEo\0d"s,              // odd length, LE
        "\xFE\xFF\0o\0d\0d\0\r\xDC"s, // odd length, BE, ends in a lone half-unit
        "\xFF\xFE\x00\xDC\x00\xD8"s,  // low then high: two lone surrogates
    };
    for (const auto& bytes : files) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        write_bytes(at("in.txt"), bytes);
        const TextList first = load_text_list(at("in.txt"));
        save_text_list(first.lines, first.format, at("out.txt"));
        const TextList second = load_text_list(at("out.txt"));
        EXPECT_EQ(second.lines, first.lines);
        EXPECT_EQ(second.format, first.format);
    }
}

TEST_F(TextFileTest, ListThatNeverReadAFileSavesAsUtf8WithoutMark) {
    // A default-constructed list has to carry a usable format, since a new list is saved without
    // any load having set one.
    const TextList fresh;
    save_text_list({"h\xC3\xA9", "", " x "}, fresh.format, at("new.txt"));
    EXPECT_EQ(read_bytes(at("new.txt")), "h\xC3\xA9\r\n\r\n x \r\n");
    save_text_list({}, fresh.format, at("empty.txt"));
    EXPECT_EQ(read_bytes(at("empty.txt")), "");
}

TEST_F(TextFileTest, EmptyFileGivesNoLines) {
    write_bytes(at("empty.txt"), "");
    const TextList list = load_text_list(at("empty.txt"));
    EXPECT_TRUE(list.lines.empty());
    EXPECT_EQ(list.format, kUtf8);
}

TEST_F(TextFileTest, ReadFailuresNameThePathAndTheReason) {
    EXPECT_EQ(error_message([&] { read_file(at("missing.txt")); }), open_message(at("missing.txt"), ENOENT));
    // Linux lets a directory be opened for reading and fails only the read itself with EISDIR, yet
    // the message expected here is the one for a failed open.
    EXPECT_EQ(error_message([&] { load_text_list(dir_); }), open_message(dir_, EISDIR));
    // The path is shown as given, not made absolute.
    EXPECT_EQ(error_message([] { read_file("no/such/dir/x.txt"); }), open_message("no/such/dir/x.txt", ENOENT));
}

TEST_F(TextFileTest, WriteFailuresNameThePathAndTheReason) {
    // The parent folder is missing, and saving must report that instead of creating it.
    const fs::path nowhere = at("missing-dir") / "x.txt";
    EXPECT_EQ(error_message([&] { save_text_list({"a"}, kUtf8, nowhere); }), create_message(nowhere, ENOENT));
    fs::create_directory(at("sub"));
    // An existing directory is no valid target. The message has to name the path the caller
    // passed.
    EXPECT_EQ(error_message([&] { write_file_atomic(at("sub"), "x"); }), create_message(at("sub"), EISDIR));
}

TEST_F(TextFileTest, FileExistsOnlyForRegularFiles) {
    write_bytes(at("file.txt"), "x");
    fs::create_directory(at("dir"));
    // The link's target is relative, so it is resolved from the folder that holds the link and not
    // from the working directory. The second link can be created although its target does not
    // exist.
    fs::create_symlink("file.txt", at("good-link"));
    fs::create_symlink("gone.txt", at("bad-link"));
    EXPECT_TRUE(file_exists(at("file.txt")));
    EXPECT_TRUE(file_exists(at("good-link")));
    EXPECT_FALSE(file_exists(at("bad-link")));
    EXPECT_FALSE(file_exists(at("dir")));
    EXPECT_FALSE(file_exists(at("missing.txt")));
    // An empty path is answered with false and not with an exception.
    EXPECT_FALSE(file_exists(""));
}

} // namespace
