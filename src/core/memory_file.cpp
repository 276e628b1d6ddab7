#include "memory_file.h"

#include "error.h"
#include "file_write.h"
#include "line_cutter.h"
#include "memory_store.h"
#include "text_encoding.h"
#include "text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vessa {

namespace {

using NextLine = std::function<bool(std::string_view&)>;

// Writes lines under the writing rules (CR LF after each, in the encoding and with the mark of format) a mebibyte
// at a time, so that a large memory needs no second copy. next_line sets its argument and returns true for each
// line in turn, then returns false; it is called on a helper thread, which makes the next piece while one is written.
void write_lines(const NextLine& next_line, TextFormat format, const std::filesystem::path& path) {
    constexpr std::size_t kPieceSize = std::size_t{1} << 20;
    bool more = true;
    const auto make_piece = [&] {
        std::string piece;
        piece.reserve(kPieceSize + 4096);
        std::string_view line;
        while (more && piece.size() < kPieceSize) {
            more = next_line(line);
            if (more) {
                piece += line;
                piece += "\r\n";
            }
        }
        return piece;
    };
    std::future<std::string> next = std::async(std::launch::async, make_piece);
    std::string piece;
    std::string encoded;
    bool first = true;
    write_file_atomic(path, [&]() -> std::string_view {
        piece = next.valid() ? next.get() : std::string();
        if (more) {
            next = std::async(std::launch::async, make_piece);
        }
        // The mark goes before the first piece only; pieces end after whole lines, so no character is split.
        const bool mark = std::exchange(first, false) && format.bom;
        if (piece.empty() && !mark) {
            return {};
        }
        if (format.encoding == Encoding::Utf8 && !mark) {
            return piece; // already as it is written
        }
        encoded = encode_text(piece, TextFormat{format.encoding, mark});
        return encoded;
    });
}

// Returns what writes the shown lines as write_lines does, taking all it needs from them now, so that it may run on
// another thread. A UTF-8 file that the text area holds unchanged and that already has CR LF after each line is
// written as it was read, which spares cutting and joining a large memory.
std::function<void()> text_writer(const ShownLines& shown, TextFormat format, const std::filesystem::path& path) {
    const std::optional<std::string_view> text = format.encoding == Encoding::Utf8 ? shown.file_text : std::nullopt;
    if (!text) {
        return [lines = shown.lines, format, path] { write_lines(lines, format, path); };
    }
    return [text = *text, mark = format.bom, path]() mutable {
        std::string_view first = mark ? "\xEF\xBB\xBF" : "";
        write_file_atomic(path, [&]() -> std::string_view {
            return !first.empty() ? std::exchange(first, {}) : std::exchange(text, {});
        });
    };
}

NextLine lines_of(std::span<const std::string_view> lines) {
    return [lines, next = std::size_t{0}](std::string_view& line) mutable {
        if (next == lines.size()) {
            return false;
        }
        // Sorted lines lie all over the memory: asking for those a little ahead early hides most of the wait for them.
        constexpr std::size_t kAhead = 16;
        if (next + kAhead < lines.size()) {
            __builtin_prefetch(lines[next + kAhead].data());
        }
        line = lines[next++];
        return true;
    };
}

// Reports whether reading back what write_lines writes gives exactly these lines in this format, for lines that hold
// no line break: the start is not taken for a byte-order mark, and every character survives the encoding.
bool reads_back(std::span<const std::string_view> lines, TextFormat format) {
    if (format.encoding != Encoding::Utf8) {
        for (const std::string_view line : lines) {
            if (!round_trips(line, format)) {
                return false;
            }
        }
    }
    return lines.empty() || round_trips(std::string(lines.front()) + "\r\n", format);
}

// Fails as reading the file would fail when it cannot be opened.
void check_readable(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail_open(path, errno);
    }
    ::close(fd);
}

} // namespace

MemoryFile::MemoryFile() = default;

MemoryFile::~MemoryFile() {
    wait_for_idle_work();
}

ReadMemory MemoryFile::read(const std::filesystem::path& path) {
    // The order being made reads the text that the text area is about to let go.
    wait_for_idle_work();
    order_ = {};
    // Read as the engine reads it, into huge pages: a large memory in small fresh pages took ten times as long.
    FileStamp stamp;
    ReadMemory memory{read_file(path, stamp), 0};
    TextFormat format;
    // UTF-8 is shown straight from the bytes read; only UTF-16 needs a decoded copy.
    if (memory.text.starts_with("\xFF\xFE") || memory.text.starts_with("\xFE\xFF")) {
        const std::string decoded = decode_text(memory.text, format);
        memory.text = LargeString(decoded.begin(), decoded.end());
    } else if (memory.text.starts_with("\xEF\xBB\xBF")) {
        format = {Encoding::Utf8, true};
        memory.start = 3;
    }
    format_ = format;
    stamp_ = stamp;
    return memory;
}

// A memory is most often sorted as it was opened: the order of its lines is made on other cores while the user looks
// at them, so that Sort is left with writing them.
void MemoryFile::prepare_order(std::optional<std::string_view> file_text,
                               std::shared_ptr<const MemoryOrdering> ordering) {
    if (format_.encoding != Encoding::Utf8 || !file_text) {
        return;
    }
    order_ = std::async(std::launch::async, [text = *file_text, stamp = stamp_, ordering = std::move(ordering)] {
        SortOrder sort{text, stamp, ordering, {}, {}};
        // The text holds no line break but the CR LF after each line.
        sort.lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
        LineCutter<LineBreaks::LfOrCrLf> cut(text);
        for (std::string_view line; cut.next(line);) {
            sort.lines.push_back(line);
        }
        sort.order = ordering->sorted_unique(sort.lines);
        return sort;
    });
}

// The order made while the user looked at the text, while it holds: the text area still shows the file it was made
// from unchanged (a change lets go of the file's text), ordered alike. When making it failed, Sort makes it again and
// reports what fails.
std::optional<MemoryFile::SortOrder> MemoryFile::prepared_order(const ShownLines& shown,
                                                                const MemoryOrdering& ordering) {
    if (!order_.valid()) {
        return std::nullopt;
    }
    SortOrder sort;
    try {
        sort = order_.get();
    } catch (...) {
        return std::nullopt;
    }
    const std::optional<std::string_view> text = shown.file_text;
    if (!text || text->data() != sort.text.data() || text->size() != sort.text.size() ||
        !sort.ordering->orders_as(ordering)) {
        return std::nullopt;
    }
    return sort;
}

void MemoryFile::wait_for_idle_work() {
    if (order_.valid()) {
        order_.wait();
    }
}

void MemoryFile::save(const ShownLines& shown, const std::filesystem::path& path) const {
    text_writer(shown, format_, path)();
}

SortResult MemoryFile::sort(const ShownLines& shown, const std::shared_ptr<const MemoryOrdering>& ordering,
                            const std::filesystem::path& path) {
    SortResult result;
    std::optional<SortOrder> prepared = prepared_order(shown, *ordering);
    const NextLine next_line = shown.lines;
    // Each save waits for the disk; meanwhile the work of the next steps that touches neither the file nor the
    // screen goes on. A failed save ends Sort before anything is shown, as if the steps had run one by one. The
    // file as it was read, still on the disk unchanged, is not saved again: the save would write what is there.
    std::future<void> saving;
    if (!prepared || stamp_of(path) != prepared->stamp) {
        saving = std::async(std::launch::async, text_writer(shown, format_, path));
    }
    result.path = !prepared ? SortPath::OrderedNow : saving.valid() ? SortPath::PreparedResaved : SortPath::Prepared;
    // Reading back the file just written gives the lines of the text when reads_back says so (a CR would be read
    // as a line break); then only whether the file can be opened is left to find out. Otherwise it is read.
    LargeVector<std::string_view> lines;
    bool exact = true;
    if (prepared) {
        lines = std::move(prepared->lines);
    } else {
        for (std::string_view line; next_line(line);) {
            lines.push_back(line);
            exact = exact && line.find('\r') == std::string_view::npos;
        }
    }
    TextFormat format = format_;
    exact = exact && reads_back(lines, format);
    std::vector<std::uint32_t> order;
    if (exact) {
        order = prepared ? std::move(prepared->order) : ordering->sorted_unique(lines);
    }
    if (saving.valid()) {
        saving.get();
    }
    // Shared: the text area keeps it while it shows the sorted lines, which may point into it.
    const auto read_back = std::make_shared<MemoryStore>();
    if (exact) {
        check_readable(path);
    } else {
        result.path = SortPath::ReadBack;
        read_back->load(path);
        format = read_back->format();
        lines.clear();
        for (std::size_t i = 0; i < read_back->size(); ++i) {
            lines.push_back((*read_back)[i]);
        }
        order = ordering->sorted_unique(lines);
    }
    LargeVector<std::string_view> sorted;
    sorted.reserve(order.size() + 1); // and the text area's empty last row
    for (const std::uint32_t index : order) {
        sorted.push_back(lines[index]);
    }
    saving = std::async(std::launch::async, [&] { write_lines(lines_of(sorted), format, path); });
    // The same for loading the sorted file into the text area. When the lines passed the check above, only which
    // of them comes first has changed.
    exact = exact ? sorted.empty() || reads_back(std::span(sorted).first(1), format) : reads_back(sorted, format);
    saving.get();
    if (exact) {
        check_readable(path);
        // The sorted lines point into the shown text or into the file read back.
        result.lines = std::move(sorted);
        result.keep = read_back;
        format_ = format;
    } else {
        result.reload = true;
    }
    return result;
}

} // namespace vessa
