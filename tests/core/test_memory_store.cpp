#include "core/error.h"
#include "core/file_write.h"
#include "core/memory_store.h"

#include "core_checks.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vessa;
using namespace std::string_literals;
using Lines = std::vector<std::string>;

namespace {

using vessa::test::error_message;
using vessa::test::lines_of;
using vessa::test::read_bytes;
using vessa::test::write_bytes;

constexpr TextFormat kUtf8{Encoding::Utf8, false};
constexpr TextFormat kUtf8Bom{Encoding::Utf8, true};
constexpr TextFormat kUtf16LE{Encoding::Utf16LE, true};
constexpr TextFormat kUtf16BE{Encoding::Utf16BE, true};

// Everything a reader of the store can see, so that two stores can be compared in one go.
struct Observed {
    Lines lines;
    TextFormat format;
    std::string text;
    std::vector<std::uint64_t> offsets;
    friend bool operator==(const Observed&, const Observed&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Observed& o) {
        return out << ::testing::PrintToString(o.lines) << " format " << int(o.format.encoding) << "/" << o.format.bom;
    }
};

Observed observe(const MemoryStore& store) {
    std::vector<std::uint64_t> offsets;
    for (std::size_t i = 0; i <= store.size(); ++i)
        offsets.push_back(store.offsets()[i]);
    return {lines_of(store), store.format(), std::string(store.text()), offsets};
}

class MemoryStoreTest : public ::testing::Test {
protected:
    // Replaces the file by a new one, as editors do: a new inode even when size and text stay alike.
    void replace(std::string_view bytes) {
        write_bytes(dir_ / "next.txt", bytes);
        fs::rename(dir_ / "next.txt", file_);
    }
    // What a store that never saw the file before reads from it.
    Observed fresh_load() const {
        MemoryStore fresh;
        fresh.load(file_);
        return observe(fresh);
    }

    vessa::test::TempFolder folder_{"vessa_memory_store"};
    const fs::path dir_ = folder_.path();
    const fs::path file_ = dir_ / "memory.txt";
};

// ---- reading and writing ----

TEST_F(MemoryStoreTest, ReadsLikeATextListInEveryFormat) {
    const std::string files[] = {
        "",
        "one",
        "one\r\ntwo\r\n",
        "lf\n\nonly\n",
        "cr\r\ronly\r",
        "mixed\r\n\n\r\r\n end \t",
        "\xEF\xBB\xBF",
        "\xEF\xBB\xBF\xEF\xBB\xBFsecond mark is text\r\n",
        "bad \xFF\xC0 bytes\r\n\xED\xA0\x80\n",
        "\xFF\xFEo\0\r\0\n\0\x3D\xD8\x00\xDE\n\0\0\xD8"s,
        "\xFE\xFF\0o\0\r\0\n\0\r\0x"s,
        "\xFF\xFEo\0d"s,
        "nul\0inside\n"s,
    };
    for (const auto& bytes : files) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        write_bytes(file_, bytes);
        const TextList list = load_text_list(file_);
        std::string joined;
        for (const auto& line : list.lines)
            joined += line;
        // The second store reads any text in two halves, as a large memory is read.
        MemoryStore whole;
        MemoryStore halves(MemoryStore::Room{}, std::uint64_t{1} << 32, 1);
        for (MemoryStore* store : {&whole, &halves}) {
            SCOPED_TRACE(store == &halves ? "in halves" : "whole");
            store->load(file_);
            EXPECT_EQ(lines_of(*store), list.lines);
            EXPECT_EQ(store->format(), list.format);
            ASSERT_EQ(store->offsets().size(), store->size() + 1);
            EXPECT_EQ(store->text(), joined);
            EXPECT_EQ(store->offsets()[store->size()], joined.size());
        }
    }
}

// Breaks at every position relative to the blocks the reader counts in, including both ends.
TEST_F(MemoryStoreTest, CutsLinesLikeForEachLineWhereverTheBreaksFall) {
    std::mt19937 random(7);
    const char alphabet[] = {'a', 'a', 'a', '\r', '\n'};
    for (int round = 0; round < 600; ++round) {
        std::string text(random() % 100, 'a');
        for (auto& c : text)
            c = alphabet[random() % std::size(alphabet)];
        if (round % 3 != 0)
            std::replace(text.begin(), text.end(), '\r', 'a'); // no CR outside a CR LF: the quicker path
        if (round % 3 == 2) {
            std::string crlf;
            for (const char c : text)
                crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            text = crlf;
        }
        SCOPED_TRACE(::testing::PrintToString(text));
        Lines expected;
        for_each_line(text, [&](std::string_view line) { expected.emplace_back(line); });
        write_bytes(file_, text);
        // A large memory is read in two halves on two cores; the second store splits any text that way.
        MemoryStore whole;
        MemoryStore halves(MemoryStore::Room{}, std::uint64_t{1} << 32, 1);
        for (MemoryStore* store : {&whole, &halves}) {
            store->load(file_);
            ASSERT_EQ(lines_of(*store), expected) << (store == &halves ? "in halves" : "whole");
            ASSERT_EQ(store->text().size(), store->offsets()[store->size()]);
        }
    }
}

// A memory large enough to be read and cut in two halves at once, with a mark to skip at its start, LF and CR LF
// lines, and the halves' border falling on either kind.
TEST_F(MemoryStoreTest, LargeMemoryReadsLikeOneReadLineByLine) {
    std::string text = "\xEF\xBB\xBF";
    for (std::size_t i = 0; text.size() < (std::size_t{20} << 20) + 12345; ++i)
        text += "line " + std::to_string(i) + (i % 3 == 0 ? " ~ reply\n" : " ~ r\r\n");
    write_bytes(file_, text);
    Lines expected;
    for_each_line(std::string_view(text).substr(3), [&](std::string_view line) { expected.emplace_back(line); });
    MemoryStore store;
    store.load(file_);
    ASSERT_EQ(store.size(), expected.size());
    EXPECT_TRUE(lines_of(store) == expected);
    EXPECT_EQ(store.offsets()[store.size()], store.text().size());
}

TEST_F(MemoryStoreTest, WritesLikeATextList) {
    const Lines few = {"first", "", "  spaced  ", "h\xC3\xA9", "\xED\xA0\x80 lone", "bad \xFF"};
    // Enough text for a save to go out in several pieces, with pairs and lone surrogates throughout.
    const Lines many = [] {
        Lines lines;
        for (int i = 0; lines.size() < 60000; ++i)
            lines.push_back(std::string(i % 97, 'x') + (i % 3 ? "\xF0\x9F\x98\x80" : "\xED\xB0\x80") +
                            std::to_string(i));
        return lines;
    }();
    for (const Lines* lines : {&few, &many}) {
        for (const auto format : {kUtf8, kUtf8Bom, kUtf16LE, kUtf16BE}) {
            SCOPED_TRACE(std::to_string(lines->size()) + " lines, format " +
                         std::to_string(int(format.encoding) * 2 + format.bom));
            // The store takes its format from the file it reads.
            save_text_list({}, format, file_);
            MemoryStore store;
            store.load(file_);
            for (const auto& line : *lines)
                store.append(line);
            store.save(dir_ / "store.txt");
            save_text_list(*lines, format, dir_ / "list.txt");
            EXPECT_EQ(read_bytes(dir_ / "store.txt"), read_bytes(dir_ / "list.txt"));
        }
    }
}

TEST_F(MemoryStoreTest, NewStoreSavesUtf8WithCrLfAfterEveryLine) {
    MemoryStore store;
    store.save(file_);
    EXPECT_EQ(read_bytes(file_), "");
    store.append("a");
    store.append("");
    store.append("b");
    store.save(file_);
    EXPECT_EQ(read_bytes(file_), "a\r\n\r\nb\r\n");
}

TEST_F(MemoryStoreTest, WellFormedFilesSurviveLoadAndSaveByteForByte) {
    const std::string files[] = {
        "one\r\n\r\ntwo\r\n",
        "\xEF\xBB\xBFone\r\n",
        "\xFF\xFEo\0\r\0\n\0\x3D\xD8\x00\xDE\r\0\n\0\x00\xDC\r\0\n\0"s,
        "\xFE\xFF\0o\0\r\0\n"s,
    };
    for (const auto& bytes : files) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        write_bytes(file_, bytes);
        MemoryStore store;
        store.load(file_);
        store.save(file_);
        EXPECT_EQ(read_bytes(file_), bytes);
    }
}

TEST_F(MemoryStoreTest, LineWithBreaksBecomesSeveralLinesInTheFile) {
    MemoryStore store;
    store.append("one\ntwo");
    store.append("three\r");
    store.save(file_);
    EXPECT_EQ(read_bytes(file_), "one\ntwo\r\nthree\r\r\n");
    store.load(file_);
    EXPECT_EQ(lines_of(store), (Lines{"one", "two", "three", ""}));
}

TEST_F(MemoryStoreTest, FailedLoadLeavesTheStoreAsItWas) {
    write_bytes(file_, "kept\r\n");
    MemoryStore store;
    store.load(file_);
    store.append("added");
    const Observed before = observe(store);
    const auto generation = store.generation();
    const fs::path missing = dir_ / "missing.txt";
    EXPECT_EQ(error_message([&] { store.load(missing); }),
              "Unable to open file \"" + missing.string() + "\": No such file or directory");
    EXPECT_EQ(observe(store), before);
    EXPECT_EQ(store.generation(), generation);
}

TEST_F(MemoryStoreTest, FailedSaveNamesThePath) {
    MemoryStore store;
    store.append("x");
    const fs::path nowhere = dir_ / "missing" / "memory.txt";
    EXPECT_EQ(error_message([&] { store.save(nowhere); }),
              "Unable to create file \"" + nowhere.string() + "\": No such file or directory");
}

// Every write fails for want of space; everything else is the real call.
class NoSpaceOps final : public FileOps {
public:
    long write(int, const void*, unsigned long) override {
        errno = ENOSPC;
        return -1;
    }
};

TEST_F(MemoryStoreTest, FailedSaveKeepsTheFileAndItsReloadTrue) {
    write_bytes(file_, "a\r\nb\r\n");
    MemoryStore store;
    store.load(file_);
    store.append("c");
    NoSpaceOps ops;
    {
        const ScopedFileOps scope(ops);
        EXPECT_THROW(store.save(file_), Error);
    }
    EXPECT_EQ(read_bytes(file_), "a\r\nb\r\n");
    EXPECT_EQ(lines_of(store), (Lines{"a", "b", "c"}));
    store.load(file_);
    EXPECT_EQ(observe(store), fresh_load());
}

TEST_F(MemoryStoreTest, ClearLooksLikeANewStore) {
    write_bytes(file_, "\xEF\xBB\xBF"
                       "a\r\nb\r\n");
    MemoryStore store;
    store.load(file_);
    store.clear();
    EXPECT_EQ(observe(store), observe(MemoryStore{}));
    EXPECT_TRUE(store.empty());
    store.append("c");
    EXPECT_EQ(lines_of(store), Lines{"c"});
    store.save(dir_ / "out.txt");
    EXPECT_EQ(read_bytes(dir_ / "out.txt"), "c\r\n");
}

// ---- reloading without reading ----

// Each history ends with a load of the file; whether or not it is read again, the store must show what a store
// that never saw the file before shows.
TEST_F(MemoryStoreTest, ReloadShowsExactlyWhatAFreshLoadShows) {
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(MemoryStore&, const fs::path&)> before_reload;
    };
    const auto nothing = [](MemoryStore&, const fs::path&) {};
    const auto clear = [](MemoryStore& s, const fs::path&) { s.clear(); };
    const auto append = [](MemoryStore& s, const fs::path&) {
        s.append("appended");
        s.append("");
    };
    const auto clear_append = [](MemoryStore& s, const fs::path&) {
        s.clear();
        s.append("other");
    };
    const auto append_save_append = [](MemoryStore& s, const fs::path& file) {
        s.append("saved");
        s.save(file);
        s.append("not saved");
    };
    const auto clear_save = [](MemoryStore& s, const fs::path& file) {
        s.clear();
        s.save(file);
    };
    const std::string utf16 = "\xFF\xFEo\0\r\0\n\0\x00\xD8\r\0\n\0"s;
    const Case cases[] = {
        {"untouched", "a\r\nb\r\n", nothing},
        {"cleared", "a\r\nb\r\n", clear},
        {"appended", "a\r\nb\r\n", append},
        {"cleared and refilled", "a\r\nb\r\n", clear_append},
        {"appended after a save", "a\r\nb\r\n", append_save_append},
        {"saved empty", "a\r\nb\r\n", clear_save},
        {"utf-16 cleared", utf16, clear},
        {"utf-16 appended after a save", utf16, append_save_append},
        {"utf-8 mark appended after a save", "\xEF\xBB\xBFx\n", append_save_append},
        {"empty file appended", "", append},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(file_, c.bytes);
        MemoryStore store;
        store.load(file_);
        c.before_reload(store, file_);
        store.load(file_);
        EXPECT_EQ(observe(store), fresh_load());
        // And once more, now from a state reached by a reload.
        store.clear();
        store.load(file_);
        EXPECT_EQ(observe(store), fresh_load());
    }
}

// Offsets take eight bytes once the text outgrows four, at 4 GiB: too large for a test, so here the switch comes
// early, at the load or while lines are learned, and the store must show exactly what one in four bytes shows.
TEST_F(MemoryStoreTest, WideOffsetsShowTheSameLines) {
    write_bytes(file_, "first ~ line\r\n\r\nsecond\r\n"); // 17 bytes of text
    for (const std::uint64_t wide_from : {1, 17, 18, 30, 1000}) {
        SCOPED_TRACE(wide_from);
        MemoryStore narrow;
        MemoryStore wide(MemoryStore::Room{0, 0}, wide_from);
        for (MemoryStore* store : {&narrow, &wide}) {
            store->load(file_);
            if (store == &wide) {
                EXPECT_EQ(wide.offsets().wide(), wide_from != 1000);
            }
            store->append("");
            for (int i = 0; i < 40; ++i) // past 1,000 bytes
                store->append("learned line " + std::to_string(i) + " ~ and its reply");
        }
        EXPECT_TRUE(wide.offsets().wide());
        EXPECT_FALSE(narrow.offsets().wide());
        EXPECT_EQ(observe(wide), observe(narrow));
        for (MemoryStore* store : {&narrow, &wide}) {
            store->clear();
            store->append("after a clear ~ b");
            store->load(file_);
        }
        EXPECT_EQ(observe(wide), observe(narrow));
    }
}

TEST_F(MemoryStoreTest, UnchangedFileIsNotReadAgain) {
    write_bytes(file_, "a\r\nb\r\n");
    MemoryStore store;
    store.load(file_);
    const auto generation = store.generation();
    store.clear();
    store.load(file_);
    EXPECT_EQ(store.generation(), generation);
    EXPECT_EQ(lines_of(store), (Lines{"a", "b"}));

    // Our own save counts as reading: the file holds exactly the lines.
    store.append("c");
    store.save(file_);
    store.clear();
    store.load(file_);
    EXPECT_EQ(store.generation(), generation);
    EXPECT_EQ(lines_of(store), (Lines{"a", "b", "c"}));
}

TEST_F(MemoryStoreTest, ChangedFileIsReadAgain) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        Lines lines;
    };
    const Case cases[] = {
        {"replaced by a file of the same size", [&](const fs::path&) { replace("a\r\nB\r\n"); }, {"a", "B"}},
        {"touched",
         [](const fs::path& file) {
             const timespec times[2] = {{1000, 0}, {1000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         },
         {"a", "b"}},
        {"appended to", [](const fs::path& file) { append_to_file(file, "c\r\n"); }, {"a", "b", "c"}},
        {"removed and recreated",
         [&](const fs::path& file) {
             fs::remove(file);
             write_bytes(file, "x\r\n");
         },
         {"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(file_, "a\r\nb\r\n");
        MemoryStore store;
        store.load(file_);
        store.clear();
        c.change(file_);
        const auto generation = store.generation();
        store.load(file_);
        EXPECT_EQ(store.generation(), generation + 1);
        EXPECT_EQ(lines_of(store), c.lines);
    }
}

TEST_F(MemoryStoreTest, OtherFileIsReadEvenWhenTheCachedOneIsUnchanged) {
    write_bytes(file_, "a\r\n");
    write_bytes(dir_ / "other.txt", "o\r\n");
    MemoryStore store;
    store.load(file_);
    store.load(dir_ / "other.txt");
    EXPECT_EQ(lines_of(store), Lines{"o"});
    const auto generation = store.generation();
    store.load(file_);
    EXPECT_EQ(store.generation(), generation + 1);
    EXPECT_EQ(lines_of(store), Lines{"a"});
}

// Saves whose file would read back differently must not let a later load skip reading it.
TEST_F(MemoryStoreTest, SaveThatDoesNotReadBackTheSameIsReadAgain) {
    struct Case {
        const char* name;
        std::string file;
        Lines appended;
        Lines reloaded;
    };
    const Case cases[] = {
        {"line holding a break", "", {"one\ntwo"}, {"one", "two"}},
        {"first line starting with a mark", "", {"\xEF\xBB\xBFx"}, {"x"}},
        {"invalid UTF-8 saved as UTF-16", "\xFF\xFE", {"a\xFF"}, {"a\xEF\xBF\xBD"}},
        {"split surrogate pair saved as UTF-16", "\xFF\xFE", {"\xED\xA0\x80\xED\xB0\x80"}, {"\xF0\x90\x80\x80"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(file_, c.file);
        MemoryStore store;
        store.load(file_);
        for (const auto& line : c.appended)
            store.append(line);
        store.save(file_);
        store.clear();
        store.load(file_);
        EXPECT_EQ(lines_of(store), c.reloaded);
        EXPECT_EQ(observe(store), fresh_load());
    }
}

// ---- room for learning ----

// A load leaves room for the lines that turns learn, so appending them never moves the memory's text or offsets:
// at ten million lines that move would copy hundreds of megabytes in the middle of a turn.
TEST_F(MemoryStoreTest, LearnedLinesFitInTheRoomLeftByALoad) {
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += "prompt " + std::to_string(i) + " ~ reply\r\n";
    const std::pair<const char*, std::string> files[] = {
        {"CR LF breaks", "a ~ 1\r\nb ~ 2\r\n"},
        {"LF breaks", "a ~ 1\nb ~ 2\n"},
        {"one line without a break", "a ~ 1"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF"
                              "a ~ 1\r\n"},
        {"UTF-16", "\xFF\xFE"
                   "a\0 \0~\0 \0"
                   "1\0\r\0\n\0"s},
        {"empty", ""},
        {"20,000 lines", many},
    };
    // A long session: a thousand turns of a hundred bytes each.
    const std::string learned = "what did you say about the weather today ~ " + std::string(57, 'x');
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        write_bytes(file_, bytes);
        MemoryStore store;
        store.load(file_);
        const std::size_t loaded = store.size();
        const char* const text = store.text().data();
        const void* const offsets = store.offsets().data();
        for (int turn = 0; turn < 1000; ++turn)
            store.append(learned);
        EXPECT_EQ(store.text().data(), text);
        EXPECT_EQ(store.offsets().data(), offsets);
        ASSERT_EQ(store.size(), loaded + 1000);
        EXPECT_EQ(store[loaded + 999], learned);
    }
}

// ---- generation ----

// Each step says whether lines seen before may have changed, and how many leading lines it kept as they were.
TEST_F(MemoryStoreTest, GenerationChangesOnlyWhenSeenLinesMayHaveChanged) {
    write_bytes(file_, "a\r\nb\r\n");
    MemoryStore store;
    auto generation = store.generation();
    auto expect = [&](bool changed, std::size_t kept, const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(store.generation() != generation, changed);
        EXPECT_EQ(store.lines_kept_since(generation), kept);
        generation = store.generation();
    };
    store.append("x");
    expect(false, 1, "append to a new store");
    store.load(file_);
    expect(true, 0, "real load");
    store.append("c");
    expect(false, 3, "append");
    store.save(file_);
    expect(false, 3, "save");
    store.clear();
    expect(false, 0, "clear");
    store.load(file_);
    expect(false, 3, "reload of the unchanged file");
    store.append("d");
    expect(false, 4, "append after a reload that dropped nothing");
    store.load(file_);
    expect(false, 3, "reload that drops the appended line");
    store.append("e");
    expect(true, 3, "append in place of the dropped line");
    EXPECT_EQ(lines_of(store), (Lines{"a", "b", "c", "e"}));
    store.clear();
    store.append("f");
    expect(true, 0, "append after clear");
    EXPECT_EQ(lines_of(store), Lines{"f"});
    store.load(file_);
    expect(true, 0, "load after the cached lines were overwritten");
    EXPECT_EQ(lines_of(store), (Lines{"a", "b", "c"}));
    const auto before_two_changes = store.generation();
    store.append("g");
    store.load(file_);
    store.append("h");
    store.load(file_);
    store.append("i");
    EXPECT_EQ(store.lines_kept_since(store.generation() - 1), 3U);
    EXPECT_EQ(store.lines_kept_since(before_two_changes), 0U); // more than one change: nothing is vouched for
}

} // namespace
