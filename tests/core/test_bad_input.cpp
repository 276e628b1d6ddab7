#include "core/chat_engine.h"
#include "core/error.h"
#include "core/text.h"

#include "core_checks.h"
#include "engine_doubles.h"
#include "small_disk.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

// Inputs that a user, a crash or another program can leave behind, each with the result it must give; none of them
// may lose what was there.
namespace vessa {
namespace {

namespace fs = std::filesystem;
using test::AlwaysZeroRandom;
using test::error_message;
using test::lines_of;
using test::read_bytes;
using test::RecordingWindow;
using test::write_bytes;
using namespace std::string_literals;

class BadInput : public ::testing::Test {
protected:
    // The program works in a folder of its own inside the test's, so a test can remove it from under the program.
    void SetUp() override {
        previous_ = fs::current_path();
        fs::create_directories(folder_ / "work");
        fs::current_path(folder_ / "work");
    }
    void TearDown() override { fs::current_path(previous_); }
    static std::string here(const std::string& name) { return (fs::current_path() / name).string(); }

    vessa::test::TempFolder temp_{"vessa_bad_input"};
    const fs::path folder_ = temp_.path();
    fs::path previous_;
};

std::string utf16le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Read at activation and written back by a save: the bytes come back as they were, or in the one way stated.
TEST_F(BadInput, MemoryFileKeepsEveryByteThroughActivationAndSave) {
    struct Case {
        const char* name;
        std::string file;
        std::size_t lines;
        std::string saved; // empty: the very same bytes
    };
    const std::string megabyte_line(1 << 20, 'w');
    const Case cases[] = {
        {"invalid UTF-8", "a\xFF ~ \xC0\x80\r\n\xED\xA0\x80 ~ \xE2\x82\r\n\xF4\x90\x80\x80\r\n", 3, ""},
        {"NUL bytes", "x\0y ~ \0\r\n\0\r\n"s, 2, ""},
        {"UTF-8 mark", "\xEF\xBB\xBFhi ~ there\r\n", 1, ""},
        {"UTF-16 with a mark", "\xFF\xFE" + utf16le("hi ~ there\r\nbye ~ now\r\n"), 2, ""},
        {"UTF-16 big-endian", "\xFE\xFF\0h\0i\0\r\0\n"s, 1, ""},
        {"UTF-16 lone surrogates", "\xFF\xFE\x00\xD8"s + utf16le(" ~ a\r\n") + "\x00\xDC"s + utf16le("\r\n"), 2, ""},
        // The odd byte is read as a whole unit with a zero high byte, and written back as one.
        {"UTF-16 of odd length", "\xFF\xFE" + utf16le("hi ~ there\r\n") + "x", 2,
         "\xFF\xFE" + utf16le("hi ~ there\r\nx\r\n")},
        {"CR line breaks", "a ~ 1\rb ~ 2\r", 2, "a ~ 1\r\nb ~ 2\r\n"},
        {"no final break", "a ~ 1\nb ~ 2", 2, "a ~ 1\r\nb ~ 2\r\n"},
        {"a one-megabyte line", megabyte_line + " ~ reply\r\n", 1, ""},
        {"empty file", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes("memory.txt", c.file);
        write_bytes("memory2.txt", "");
        ChatEngine engine;
        engine.activate();
        ASSERT_EQ(engine.memory().size(), c.lines);
        const std::vector<std::string> read_first = lines_of(engine.memory());
        engine.save_memory();
        EXPECT_EQ(read_bytes("memory.txt"), c.saved.empty() ? c.file : c.saved);
        ChatEngine again;
        again.activate();
        EXPECT_EQ(lines_of(again.memory()), read_first);
    }
}

// A whole turn for inputs far beyond what anyone types: it completes, learns the whole input and logs it whole.
TEST_F(BadInput, HugeInputsGoThroughAWholeTurn) {
    struct Case {
        const char* name;
        std::string replacements;
        std::string typed;
        std::string learned_prompt; // the learned line up to " ~ "
    };
    std::string words;
    while (words.size() < 100000)
        words += "word" + std::to_string(words.size() % 97) + ' ';
    words.resize(100000);
    // The shipped pairs lengthen every "what's" and "i'm" by a byte: far below the limit on what pairs may add.
    std::string chat, chat_learned;
    while (chat.size() < (std::size_t{20} << 20)) {
        chat += "What's up, I'm fine ";
        chat_learned += "what is up, i am fine ";
    }
    const Case cases[] = {
        {"100,000 characters", "", words, std::string(trim(words))},
        {"20 MiB with the shipped replacements", read_bytes(fs::path(VESSA_SOURCE_DIR) / "data/replacements.txt"), chat,
         std::string(trim(chat_learned))},
        // Each pair doubles every "a", and a turn applies the pairs twice: 10,000 letters become 640,000.
        {"replacements that grow the input", "a = aa\r\na = aa\r\na = aa\r\n", std::string(10000, 'a'),
         std::string(640000, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes("memory.txt", "hello ~ hi\r\n");
        write_bytes("memory2.txt", "");
        write_bytes("replacements.txt", c.replacements);
        fs::remove("log.txt");
        ChatEngine engine;
        engine.activate();
        RecordingWindow window;
        AlwaysZeroRandom random;
        window.type(engine, c.typed, random);
        EXPECT_EQ(window.shown, std::vector<std::string>{"I am not sure."});
        ASSERT_EQ(engine.memory().size(), 2U);
        EXPECT_EQ(engine.memory()[1], c.learned_prompt + " ~ i am not sure");
        EXPECT_EQ(read_bytes("log.txt"), "user input:=  " + c.typed + "   bots response:= i am not sure\r\n");
    }
}

// Pairs that feed on their own output would double the input thirty times over: the turn stops with an error
// before the memory runs out, and nothing is learned or logged.
TEST_F(BadInput, RunawayReplacementsStopTheTurn) {
    std::string pairs;
    for (int i = 0; i < 30; ++i)
        pairs += "a = aa\r\n";
    write_bytes("replacements.txt", pairs);
    write_bytes("memory.txt", "hello ~ hi\r\n");
    write_bytes("memory2.txt", "");
    write_bytes("log.txt", "");
    ChatEngine engine;
    engine.activate();
    RecordingWindow window;
    AlwaysZeroRandom random;
    EXPECT_EQ(
        error_message([&] { window.type(engine, "a", random); }),
        "The replacements grow the input by more than 16777216 bytes at line 25 of replacements.txt (\"a = aa\")");
    EXPECT_TRUE(window.shown.empty());
    EXPECT_EQ(engine.memory().size(), 1U);
    EXPECT_EQ(read_bytes("log.txt"), "");
    EXPECT_EQ(read_bytes("memory.txt"), "hello ~ hi\r\n");
}

// A picture is a plain file of the current folder: a name that reaches elsewhere loads nothing, though a file of
// that name exists there, and the turn goes on. "." and ".." name the files "..jpg" and "...jpg" of the folder.
TEST_F(BadInput, PictureNamesLoadOnlyFromTheCurrentFolder) {
    struct Case {
        const char* typed;
        std::vector<std::string> pictures;
    };
    write_bytes("../secret.jpg", "x");
    write_bytes("vessa1.jpg", "x");
    write_bytes("..jpg", "x");
    write_bytes("...jpg", "x");
    write_bytes("memory.txt", "open sesame p=../secret.jpg ~ here\r\nopen door p=/etc/passwd.jpg ~ there\r\n"
                              "open window p=vessa1.jpg ~ look\r\nopen dots p=..jpg ~ dots\r\n");
    write_bytes("memory2.txt", "");
    const Case cases[] = {
        {"show me ../secret", {}},
        {"show me /etc/passwd", {}},
        {"can i see a ../../secret", {}},
        {"open sesame", {}},
        {"open door", {}},
        {"show me ..", {"...jpg"}},
        {"show me .", {"..jpg"}},
        {"open dots", {"..jpg"}},
        {"show me vessa1", {"vessa1.jpg"}},
        {"open window", {"vessa1.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ChatEngine engine;
        engine.activate();
        RecordingWindow window;
        AlwaysZeroRandom random;
        window.type(engine, c.typed, random);
        EXPECT_EQ(window.pictures, c.pictures);
        EXPECT_EQ(window.shown.size(), 1U);
        EXPECT_EQ(engine.memory().size(), 5U);
    }
}

// A folder where a knowledge file should be: reading it names the file and the reason, and nothing is replaced.
TEST_F(BadInput, FolderInPlaceOfAKnowledgeFile) {
    fs::create_directory("help.txt");
    EXPECT_EQ(error_message([] { load_text_list(path_in_cwd("help.txt")); }),
              "Unable to open file \"" + here("help.txt") + "\": " + std::strerror(EISDIR));

    // A folder is no memory, so activation seeds one, and writing the seed into the folder fails.
    fs::create_directory("memory.txt");
    fs::create_directory("replacements.txt");
    ChatEngine engine;
    EXPECT_EQ(error_message([&] { engine.activate(); }),
              "Unable to create file \"" + here("memory.txt") + "\": " + std::strerror(EISDIR));
    EXPECT_TRUE(fs::is_directory("memory.txt"));
    EXPECT_TRUE(fs::is_empty("memory.txt"));
    EXPECT_EQ(engine.memory().size(), 10U);
    EXPECT_FALSE(fs::exists("memory2.txt"));
}

// The program started in a folder it may not write to: the log and the seeded memory are refused with the reason,
// and nothing is created.
TEST_F(BadInput, CurrentFolderNotWritableAtStart) {
    const fs::path mount_point = fs::current_path();
    const test::SmallDisk disk(mount_point, true);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a read-only file system here (" << disk.reason()
                     << "); permission bits do not bind root";
    // The mount hides the folder the process is in; entering it again enters the mount.
    fs::current_path(mount_point);

    ChatEngine engine;
    EXPECT_EQ(error_message([&] { engine.create_log_if_missing(); }),
              "Unable to create file \"" + here("log.txt") + "\": " + std::strerror(EROFS));
    EXPECT_EQ(error_message([&] { engine.activate(); }),
              "Unable to create file \"" + here("memory.txt") + "\": " + std::strerror(EROFS));
    EXPECT_TRUE(fs::is_empty(mount_point));
}

// The folder was removed while the program ran in it: every save says so instead of writing elsewhere.
TEST_F(BadInput, CurrentFolderRemoved) {
    ChatEngine engine;
    engine.memory().append("hello ~ hi");
    const fs::path gone = fs::current_path();
    fs::remove(gone);
    EXPECT_EQ(error_message([&] { engine.save_memory(); }),
              "Unable to find the current directory: "s + std::strerror(ENOENT));
}

} // namespace
} // namespace vessa
