// The memory editor's file work without its window: which way Sort goes from what was prepared, what the text area
// shows and what is on the disk, and what a failing call of a save or of the read-back leaves.

#include "core/error.h"
#include "core/file_write.h"
#include "core/memory_file.h"
#include "core/text_encoding.h"
#include "core/text_file.h"
#include "file_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace vessa;
using namespace vessa::test;

// Orders lines by their bytes, up or down; orders as another of the same name only, as a locale orders as an equal
// one. The first fail_first orderings fail, as a collator that cannot be had would.
class ByteOrdering final : public MemoryOrdering {
public:
    explicit ByteOrdering(std::string name, bool descending = false, int fail_first = 0)
        : name_(std::move(name)), descending_(descending), fails_left_(fail_first) {}

    std::vector<std::uint32_t> sorted_unique(std::span<const std::string_view> lines) const override {
        if (fails_left_.fetch_sub(1) > 0) {
            throw Error("no ordering to be had");
        }
        std::vector<std::uint32_t> order(lines.size());
        std::iota(order.begin(), order.end(), 0U);
        const auto before = [&](std::uint32_t a, std::uint32_t b) {
            return descending_ ? lines[b] < lines[a] : lines[a] < lines[b];
        };
        std::stable_sort(order.begin(), order.end(), before);
        const auto same = [&](std::uint32_t a, std::uint32_t b) { return lines[a] == lines[b]; };
        order.erase(std::unique(order.begin(), order.end(), same), order.end());
        return order;
    }
    bool orders_as(const MemoryOrdering& other) const override {
        const auto* bytes = dynamic_cast<const ByteOrdering*>(&other);
        return bytes != nullptr && bytes->name_ == name_;
    }

private:
    std::string name_;
    bool descending_;
    mutable std::atomic<int> fails_left_;
};

// The real calls, counting the saves that put a file in place; the save number vanish_after (1-based) has its file
// removed right after, as another program may, so that only reading it back can find out.
class CountingOps final : public FileOps {
public:
    int vanish_after = 0;
    int saves = 0;

    int rename(const char* from, const char* to) override {
        const int result = ::rename(from, to);
        if (result == 0 && ++saves == vanish_after) {
            ::unlink(to);
        }
        return result;
    }
};

// The real calls, except that call number fail_at fails with EIO; counts its calls and the renames before the failure.
class FailingOps final : public FileOps {
public:
    int fail_at = 0;
    int calls = 0;
    int renames = 0;

    int open(const char* path, int flags, int mode) override { return hit() ? -1 : ::open(path, flags, mode); }
    long write(int fd, const void* data, unsigned long size) override { return hit() ? -1 : ::write(fd, data, size); }
    int fsync(int fd) override { return hit() ? -1 : ::fsync(fd); }
    int close(int fd) override {
        const bool fails = hit();
        ::close(fd); // released even when close reports a failure
        return fails ? -1 : 0;
    }
    int rename(const char* from, const char* to) override {
        if (hit()) {
            return -1;
        }
        const int result = ::rename(from, to);
        renames += result == 0 ? 1 : 0;
        return result;
    }
    int unlink(const char* path) override { return hit() ? -1 : ::unlink(path); }
    int fchmod(int fd, unsigned mode) override { return hit() ? -1 : ::fchmod(fd, static_cast<mode_t>(mode)); }
    int ftruncate(int fd, long long length) override { return hit() ? -1 : ::ftruncate(fd, length); }

private:
    bool hit() {
        if (++calls != fail_at) {
            return false;
        }
        errno = EIO;
        return true;
    }
};

// What the text area shows: the file's text as read, unchanged, or lines typed over it.
class Shown {
public:
    void show_as_read(const ReadMemory& memory) {
        const std::string_view text = std::string_view(memory.text).substr(memory.start);
        lines_.clear();
        for_each_line(text, [&](std::string_view line) { lines_.push_back(line); });
        // The text area hands out the file's text only when that is what a save writes: CR LF after each line.
        const bool crlf = text.empty() || text.ends_with("\r\n");
        file_text_ = crlf ? std::optional(text) : std::nullopt;
    }
    void show_typed(std::vector<std::string> lines) {
        typed_ = std::move(lines);
        lines_.assign(typed_.begin(), typed_.end());
        file_text_.reset();
    }
    // The same text, but not the file's: a text area that copied it no longer shows the file as read.
    void show_copy() {
        copy_ = std::string(*file_text_);
        file_text_ = copy_;
    }
    ShownLines view() const {
        return {[lines = std::span<const std::string_view>(lines_), next = std::size_t{0}](std::string_view& line) mutable {
                    if (next == lines.size()) {
                        return false;
                    }
                    line = lines[next++];
                    return true;
                },
                file_text_};
    }

private:
    std::vector<std::string> typed_;
    std::string copy_;
    std::vector<std::string_view> lines_;
    std::optional<std::string_view> file_text_;
};

std::string utf16le(std::string_view utf8) {
    return encode_text(utf8, TextFormat{Encoding::Utf16LE, true});
}

std::vector<std::string> strings(std::span<const std::string_view> lines) {
    return {lines.begin(), lines.end()};
}

// The editor over memory.txt in a fresh folder, opened as the window opens it: read, shown, its order prepared.
class MemoryFileTest : public FileTest {
protected:
    void open(std::string_view bytes, std::shared_ptr<const MemoryOrdering> ordering) {
        write_bytes(path_, bytes);
        memory_ = file_.read(path_);
        shown_.show_as_read(memory_);
        file_.prepare_order(shown_.view().file_text, std::move(ordering));
    }

    const std::filesystem::path path_ = at("memory.txt");
    ReadMemory memory_;
    Shown shown_;
    MemoryFile file_;
};

// What happens between opening the file and Sort.
enum class Meanwhile {
    Nothing,
    TextTyped,       // the user typed over the text
    TextCopied,      // the text area shows the same text, but no longer the file's
    FileChanged,     // another program rewrote the file on the disk
    LocaleChanged,   // Sort orders in another locale than the one prepared
    PreparingFailed, // the order could not be made while the user looked
};

struct SortCase {
    const char* name;
    std::string on_disk;
    Meanwhile meanwhile;
    std::vector<std::string> typed; // for TextTyped
    SortPath path;
    int saves; // 1: only the sorted file is written
    std::string sorted_file;
    std::vector<std::string> shown;
    bool reload = false; // the text area must read the sorted file again
};

void PrintTo(const SortCase& c, std::ostream* out) {
    *out << c.name;
}

class SortPathTest : public MemoryFileTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(SortPathTest, TakesThePathThatWhatChangedCallsFor) {
    const SortCase& c = GetParam();
    open(c.on_disk, std::make_shared<ByteOrdering>(
                        "en", false, c.meanwhile == Meanwhile::PreparingFailed ? 1 : 0));
    auto at_sort = std::make_shared<ByteOrdering>("en");
    switch (c.meanwhile) {
    case Meanwhile::Nothing:
    case Meanwhile::PreparingFailed:
        break;
    case Meanwhile::TextTyped:
        shown_.show_typed(c.typed);
        break;
    case Meanwhile::TextCopied:
        shown_.show_copy();
        break;
    case Meanwhile::FileChanged:
        write_bytes(path_, "written elsewhere\r\n");
        break;
    case Meanwhile::LocaleChanged:
        at_sort = std::make_shared<ByteOrdering>("fr", true);
        break;
    }
    CountingOps ops;
    SortResult result;
    {
        const ScopedFileOps scope(ops);
        result = file_.sort(shown_.view(), at_sort, path_);
    }
    EXPECT_EQ(result.path, c.path);
    EXPECT_EQ(ops.saves, c.saves);
    EXPECT_EQ(read_bytes(path_), c.sorted_file);
    EXPECT_EQ(result.reload, c.reload);
    EXPECT_EQ(strings(result.lines), c.shown);
}

const std::string kMark = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    MemoryFile, SortPathTest,
    ::testing::Values(
        SortCase{"PreparedOrderHeld", "b\r\na\r\nb\r\n", Meanwhile::Nothing, {}, SortPath::Prepared, 1,
                 "a\r\nb\r\n", {"a", "b"}},
        SortCase{"PreparedOrderHeldWithAMark", kMark + "b\r\na\r\n", Meanwhile::Nothing, {}, SortPath::Prepared, 1,
                 kMark + "a\r\nb\r\n", {"a", "b"}},
        SortCase{"EmptyFileHeld", "", Meanwhile::Nothing, {}, SortPath::Prepared, 1, "", {}},
        SortCase{"TextTyped", "b\r\na\r\n", Meanwhile::TextTyped, {"c", "a", "c"}, SortPath::OrderedNow, 2,
                 "a\r\nc\r\n", {"a", "c"}},
        SortCase{"StaleAsTheTextIsNoLongerTheFiles", "b\r\na\r\n", Meanwhile::TextCopied, {}, SortPath::OrderedNow,
                 2, "a\r\nb\r\n", {"a", "b"}},
        SortCase{"NotPreparedForAFileWithoutCrLf", "b\na\n", Meanwhile::Nothing, {}, SortPath::OrderedNow, 2,
                 "a\r\nb\r\n", {"a", "b"}},
        SortCase{"FileChangedOnTheDisk", "b\r\na\r\n", Meanwhile::FileChanged, {}, SortPath::PreparedResaved, 2,
                 "a\r\nb\r\n", {"a", "b"}},
        SortCase{"LocaleChanged", "a\r\nb\r\n", Meanwhile::LocaleChanged, {}, SortPath::OrderedNow, 2, "b\r\na\r\n",
                 {"b", "a"}},
        SortCase{"PreparingFailed", "b\r\na\r\n", Meanwhile::PreparingFailed, {}, SortPath::OrderedNow, 2,
                 "a\r\nb\r\n", {"a", "b"}},
        SortCase{"Utf16IsNotPrepared", utf16le("b\r\na\r\n"), Meanwhile::Nothing, {}, SortPath::OrderedNow, 2,
                 utf16le("a\r\nb\r\n"), {"a", "b"}},
        // A CR is read back as a line break, so the lines shown are not those of the file.
        SortCase{"TypedCrReadsBackAsABreak", "a\r\n", Meanwhile::TextTyped, {"b\rc", "a"}, SortPath::ReadBack, 2,
                 "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
        // U+FEFF is a mark only at the start of the file.
        SortCase{"MarkCharacterPastTheFirstLine", "a\r\n", Meanwhile::TextTyped, {"a", kMark + "z"},
                 SortPath::OrderedNow, 2, "a\r\n" + kMark + "z\r\n", {"a", kMark + "z"}}),
    [](const ::testing::TestParamInfo<SortCase>& param) { return param.param.name; });

// A first line starting with U+FEFF would be read as a mark: the sorted file must be read again.
TEST_F(MemoryFileTest, FirstLineTakenForAMarkAfterSortingIsReadAgain) {
    open("a\r\n", std::make_shared<ByteOrdering>("en"));
    shown_.show_typed({"a", kMark + "z"});
    const SortResult result = file_.sort(shown_.view(), std::make_shared<ByteOrdering>("en", true), path_);
    EXPECT_EQ(result.path, SortPath::OrderedNow);
    EXPECT_TRUE(result.reload);
    EXPECT_TRUE(result.lines.empty());
    EXPECT_EQ(read_bytes(path_), kMark + "z\r\na\r\n");
}

TEST_F(MemoryFileTest, ReadTellsTheFormatAndWhereTheLinesBegin) {
    open(kMark + "x\r\n", std::make_shared<ByteOrdering>("en"));
    EXPECT_EQ(file_.format(), (TextFormat{Encoding::Utf8, true}));
    EXPECT_EQ(memory_.start, 3U);
    open(utf16le("é\r\n"), std::make_shared<ByteOrdering>("en"));
    EXPECT_EQ(file_.format(), (TextFormat{Encoding::Utf16LE, true}));
    EXPECT_EQ(std::string(memory_.text), "é\r\n");
    EXPECT_EQ(memory_.start, 0U);
}

TEST_F(MemoryFileTest, SaveWritesTheShownLinesInTheFormatRead) {
    for (const auto& [read, typed, saved] :
         {std::tuple{std::string("a\r\n"), std::vector<std::string>{"x", "y"}, std::string("x\r\ny\r\n")},
          std::tuple{kMark + "a\r\n", std::vector<std::string>{"x"}, kMark + "x\r\n"},
          std::tuple{utf16le("a\r\n"), std::vector<std::string>{"é"}, utf16le("é\r\n")}}) {
        open(read, std::make_shared<ByteOrdering>("en"));
        shown_.show_typed(typed);
        file_.save(shown_.view(), path_);
        EXPECT_EQ(read_bytes(path_), saved);
    }
}

// The steps that save, each run with every one of its calls failing in turn.
enum class Step { Save, SortHeld, SortTyped, SortReadBack };

struct FaultCase {
    const char* name;
    Step step;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class SaveFaultTest : public MemoryFileTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    // Opens "b, a" and shows what the step saves; returns the bytes the text shown saves as.
    std::string prepare(Step step) {
        open("b\r\na\r\n", std::make_shared<ByteOrdering>("en"));
        if (step == Step::SortHeld) {
            return "b\r\na\r\n";
        }
        shown_.show_typed(step == Step::SortReadBack ? std::vector<std::string>{"c\rb", "a"}
                                                      : std::vector<std::string>{"c", "a"});
        return step == Step::SortReadBack ? "c\rb\r\na\r\n" : "c\r\na\r\n";
    }
    void run(Step step) {
        if (step == Step::Save) {
            file_.save(shown_.view(), path_);
        } else {
            result_ = file_.sort(shown_.view(), std::make_shared<ByteOrdering>("en"), path_);
        }
    }
    SortResult result_;
};

// A failure reaches the caller with the file's name and the system's reason, except a folder that fails to close
// after the new file is in place; the file is then whole, as it was or as one of the step's saves left it, and a
// failed save ends Sort before anything is left to show.
TEST_P(SaveFaultTest, EveryFailingCallLeavesAWholeFileAndReportsIt) {
    const Step step = GetParam().step;
    bool reached_end = false;
    for (int n = 1; !reached_end && n < 100; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        const std::string saved = prepare(step);
        const std::string sorted = step == Step::SortHeld       ? "a\r\nb\r\n"
                                   : step == Step::SortReadBack ? "a\r\nb\r\nc\r\n"
                                                                : "a\r\nc\r\n";
        const std::string last = step == Step::Save ? saved : sorted;
        FailingOps ops;
        ops.fail_at = n;
        result_ = {};
        std::string message;
        {
            const ScopedFileOps scope(ops);
            message = error_message([&] { run(step); });
        }
        reached_end = ops.calls < n;
        const std::string bytes = read_bytes(path_);
        if (message == "(no error)") {
            EXPECT_EQ(bytes, last);
            if (step != Step::Save) {
                EXPECT_EQ(strings(result_.lines).size(), step == Step::SortReadBack ? 3U : 2U);
            }
        } else {
            EXPECT_EQ(message, create_message(path_, EIO));
            EXPECT_TRUE(result_.lines.empty());
            EXPECT_TRUE(bytes == "b\r\na\r\n" || bytes == saved || bytes == last) << bytes;
            // The sorted file is written only after the text was saved.
            if (ops.renames == 0) {
                EXPECT_EQ(bytes, "b\r\na\r\n");
            }
        }
    }
    EXPECT_TRUE(reached_end);
}

INSTANTIATE_TEST_SUITE_P(MemoryFile, SaveFaultTest,
                         ::testing::Values(FaultCase{"Save", Step::Save}, FaultCase{"SortHeld", Step::SortHeld},
                                           FaultCase{"SortTyped", Step::SortTyped},
                                           FaultCase{"SortReadBack", Step::SortReadBack}),
                         [](const ::testing::TestParamInfo<FaultCase>& param) { return param.param.name; });

struct ReadBackCase {
    const char* name;
    Step step;
    int vanish_after; // the save whose file another program removes
};

class ReadBackFaultTest : public SaveFaultTest {};

// Sort shows only what it could read back: a file gone after a save fails Sort as reading it fails, while a plain
// save never reads back.
TEST_F(ReadBackFaultTest, FileGoneAfterASaveFailsSortAsReadingIt) {
    for (const ReadBackCase& c : {ReadBackCase{"held, gone after the sorted save", Step::SortHeld, 1},
                                  ReadBackCase{"typed, gone after the text's save", Step::SortTyped, 1},
                                  ReadBackCase{"typed, gone after the sorted save", Step::SortTyped, 2},
                                  ReadBackCase{"read back, gone after the text's save", Step::SortReadBack, 1},
                                  ReadBackCase{"read back, gone after the sorted save", Step::SortReadBack, 2},
                                  ReadBackCase{"save, gone after it", Step::Save, 1}}) {
        SCOPED_TRACE(c.name);
        prepare(c.step);
        CountingOps ops;
        ops.vanish_after = c.vanish_after;
        result_ = {};
        std::string message;
        {
            const ScopedFileOps scope(ops);
            message = error_message([&] { run(c.step); });
        }
        EXPECT_EQ(message, c.step == Step::Save ? "(no error)" : open_message(path_, ENOENT));
        EXPECT_TRUE(result_.lines.empty());
    }
}

} // namespace
