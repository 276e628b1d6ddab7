#include "memory_store.h"

#include "file_write.h"
#include "line_cutter.h"
#include "side_by_side.h"
#include "text_encoding.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <thread>
#include <utility>

namespace vessa {

namespace {

namespace fs = std::filesystem;

struct BreakCounts {
    std::size_t lf = 0, cr = 0, crlf = 0;
};

// Counts the line-break bytes sixteen at a time; knowing the exact number of lines up front lets the offsets take
// their bytes a line and no more.
BreakCounts count_breaks(std::string_view text) {
    typedef unsigned char Bytes __attribute__((vector_size(16)));
    typedef signed char Flags __attribute__((vector_size(16)));
    BreakCounts counts;
    const char* p = text.data();
    const char* const end = p + text.size();
    const auto add = [](std::size_t& total, Flags lanes) {
        for (int i = 0; i < 16; ++i) {
            total += static_cast<unsigned char>(lanes[i]);
        }
    };
    // Each lane counts at most 255 blocks before it is emptied; `next` reads one byte ahead, so the block loop
    // leaves at least one byte to the tail.
    while (end - p > 16) {
        Flags lf{}, cr{}, crlf{};
        for (int block = 0; block < 255 && end - p > 16; ++block, p += 16) {
            Bytes here, next;
            std::memcpy(&here, p, 16);
            std::memcpy(&next, p + 1, 16);
            const Flags is_cr = here == '\r';
            lf -= here == '\n';
            cr -= is_cr;
            crlf -= is_cr & (next == '\n');
        }
        add(counts.lf, lf);
        add(counts.cr, cr);
        add(counts.crlf, crlf);
    }
    for (; p < end; ++p) {
        counts.lf += *p == '\n';
        counts.cr += *p == '\r';
        counts.crlf += *p == '\r' && p + 1 < end && p[1] == '\n';
    }
    return counts;
}

// Moves the lines of part down to `to`, dropping their line breaks, and writes after o the end of each line as
// `shift` plus its distance from `to`; returns the end of the offsets written. The write position never passes the
// read position. lf_only tells that part holds no CR outside a CR LF.
template <class Offset>
Offset* squeeze_lines(std::string_view part, bool lf_only, char* to, std::uint64_t shift, Offset* o) {
    char* w = to;
    const auto keep = [&](const char* begin, const char* end) {
        const auto length = static_cast<std::size_t>(end - begin);
        if (w != begin) {
            std::memmove(w, begin, length);
        }
        w += length;
        *o++ = static_cast<Offset>(shift + static_cast<std::uint64_t>(w - to));
    };
    // Without a lone CR the two ways cut alike; the one that looks only for LFs makes one search a line, not two.
    if (lf_only) {
        scan_lines<LineBreaks::LfOrCrLf>(part, keep);
    } else {
        scan_lines<LineBreaks::All>(part, keep);
    }
    return o;
}

// Returns where a text splits in two for two cores, just after the first LF from its middle on, or 0 when it stays
// whole: a small text is done before a thread would have started.
std::size_t split_point(std::string_view text, std::size_t halves_from) {
    if (text.size() < halves_from || std::thread::hardware_concurrency() < 2) {
        return 0;
    }
    const std::size_t middle = text.size() / 2;
    const void* lf = std::memchr(text.data() + middle, '\n', text.size() - middle);
    if (lf == nullptr) {
        return 0;
    }
    const auto split = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
    return split < text.size() ? split : 0;
}

// Room left after a load for the lines that turns will learn, so that no turn moves the memory: a learned line is
// an input and a reply, a hundred bytes or so, and an hour without typing adds ten seed lines. A sixteenth of the
// memory, at least a mebibyte of text and sixteen thousand lines (MemoryStore::Room), outlasts any session; a larger
// memory gets more room only because moving it would cost more. The room is address space until lines are written
// into it.
std::size_t room_for(std::size_t size, std::size_t minimum) {
    return std::max(minimum, size / 16);
}

bool holds_line_break(std::string_view text) {
    return std::memchr(text.data(), '\n', text.size()) || std::memchr(text.data(), '\r', text.size());
}

} // namespace

void MemoryStore::append(std::string_view line) {
    const std::size_t held = offsets_.size() - 1;
    if (count_ < held) {
        // Lines dropped by clear() or by a reload are still in the buffer; writing over them changes lines that a
        // reader may have seen under the current generation.
        buffer_.resize(offsets_[count_]);
        offsets_.shrink(count_ + 1);
        if (count_ < cached_lines_) {
            forget_file();
        }
        kept_by_change_ = count_;
        ++generation_;
    }
    buffer_.append(line);
    offsets_.push_back(buffer_.size());
    ++count_;
}

void MemoryStore::clear() {
    // The buffer stays: a reload of the unchanged file can hand its lines back without reading.
    count_ = 0;
    format_ = TextFormat{};
}

void MemoryStore::load(const fs::path& path) {
    if (cache_valid_ && path == cached_path_) {
        // A failing stat falls through to the real read, which reports the reason.
        if (stamp_of(path) == cached_stamp_) {
            // Lines appended since are dropped, as a real read of the file would drop them; they stay in the
            // buffer until the next append, which then changes the generation.
            count_ = cached_lines_;
            format_ = cached_format_;
            return;
        }
    }

    FileStamp stamp;
    LargeString bytes = read_file(path, stamp, [&](std::size_t size) { return room_for(size, room_.text); });
    // UTF-8 is used where it lies; only UTF-16 is decoded into a new buffer.
    TextFormat format = detect_format(bytes);
    std::size_t start = 0;
    if (format.encoding != Encoding::Utf8) {
        const std::string decoded = decode_text(bytes, format);
        bytes.clear();
        bytes.reserve(decoded.size() + room_for(decoded.size(), room_.text));
        bytes.assign(decoded);
    } else {
        start = byte_order_mark(format).size();
    }

    const std::string_view text(bytes.data() + start, bytes.size() - start);
    // A large text is counted and moved in two halves on two cores. The first half ends with an LF, so no line and
    // no CR LF spans the halves, and it loses exactly one byte for each CR and each LF in it, which tells where the
    // second half's lines end up.
    const std::size_t split = split_point(text, halves_from_);
    const std::string_view first = text.substr(0, split > 0 ? split : text.size());
    const std::string_view second = text.substr(first.size());
    BreakCounts first_breaks, second_breaks;
    if (split > 0) {
        run_side_by_side([&] { first_breaks = count_breaks(first); }, [&] { second_breaks = count_breaks(second); });
    } else {
        first_breaks = count_breaks(first);
    }
    const BreakCounts breaks{first_breaks.lf + second_breaks.lf, first_breaks.cr + second_breaks.cr,
                             first_breaks.crlf + second_breaks.crlf};
    const bool open_end = !text.empty() && text.back() != '\n' && text.back() != '\r';
    const std::size_t lines = breaks.lf + (breaks.cr - breaks.crlf) + (open_end ? 1 : 0);
    const std::size_t first_lines = first_breaks.lf + (first_breaks.cr - first_breaks.crlf);
    const std::size_t first_kept = first.size() - first_breaks.lf - first_breaks.cr;
    const std::size_t second_kept = second.size() - second_breaks.lf - second_breaks.cr;
    LineOffsets offsets(offsets_.wide_from());
    offsets.reserve(lines + 1 + room_for(lines, room_.lines), bytes.capacity());
    const LineOffsets::Slots slots = offsets.resize_for_writing(lines + 1);

    // Lines move down over the line breaks in place: the first half's to the start of the buffer, the second half's
    // to the start of that half, from where one move takes them next to the first half's.
    char* const base = bytes.data();
    const bool lf_only = breaks.cr == breaks.crlf;
    const auto squeeze = [&](auto* o) {
        o[0] = 0;
        if (split > 0) {
            char* const second_at = base + start + split;
            decltype(o) first_end = nullptr;
            decltype(o) second_end = nullptr;
            run_side_by_side(
                [&] { first_end = squeeze_lines(first, lf_only, base, 0, o + 1); },
                [&] { second_end = squeeze_lines(second, lf_only, second_at, first_kept, o + 1 + first_lines); });
            assert(first_end == o + 1 + first_lines && second_end == o + 1 + lines);
            std::memmove(base + first_kept, second_at, second_kept);
        } else {
            [[maybe_unused]] const auto* const end = squeeze_lines(first, lf_only, base, 0, o + 1);
            assert(end == o + 1 + lines);
        }
    };
    if (slots.wide != nullptr) {
        squeeze(slots.wide);
        assert(slots.wide[lines] == first_kept + second_kept);
    } else {
        squeeze(slots.narrow);
        assert(slots.narrow[lines] == first_kept + second_kept);
    }
    char* const w = base + first_kept + second_kept;
    bytes.resize(static_cast<std::size_t>(w - base));

    buffer_ = std::move(bytes);
    offsets_ = std::move(offsets);
    count_ = lines;
    format_ = format;
    kept_by_change_ = 0;
    ++generation_;
    cache_valid_ = true;
    cached_path_ = path;
    cached_stamp_ = stamp;
    cached_lines_ = count_;
    cached_format_ = format_;
}

SaveMode MemoryStore::save(const fs::path& path) {
    // The file is written in pieces of about a mebibyte, each ending after a whole line, so a save needs no second
    // copy of a large memory and no piece splits a character.
    constexpr std::size_t kPieceSize = std::size_t{1} << 20;
    const bool utf16 = format_.encoding != Encoding::Utf8;
    std::string piece;
    std::string encoded;
    std::size_t next_line = 0;
    bool first = true;
    // Only if reading the file back gives exactly these lines may a later load skip reading it. Pieces end in
    // CR LF, so checking them one by one is checking the whole; with UTF-8 only the start can differ.
    bool exact = !holds_line_break(text());
    const SaveMode mode = write_file_atomic(path, [&]() -> std::string_view {
        const bool at_start = std::exchange(first, false);
        const std::string_view mark = at_start && !utf16 ? byte_order_mark(format_) : std::string_view();
        piece.reserve(std::min(kPieceSize, 3 + offsets_[count_] + 2 * count_));
        piece.assign(mark);
        while (next_line < count_ && piece.size() < kPieceSize) {
            piece += (*this)[next_line++];
            piece += "\r\n";
        }
        const std::string_view lines = std::string_view(piece).substr(mark.size());
        if (at_start || utf16) {
            exact = exact && round_trips(lines, format_);
        }
        if (!utf16) {
            return piece;
        }
        encoded = encode_text(lines, at_start ? format_ : TextFormat{format_.encoding, false});
        return encoded;
    });
    if (exact) {
        remember_file(path);
    } else {
        forget_file();
    }
    return mode;
}

void MemoryStore::remember_file(const fs::path& path) {
    const std::optional<FileStamp> stamp = stamp_of(path);
    if (!stamp) {
        forget_file();
        return;
    }
    cache_valid_ = true;
    cached_path_ = path;
    cached_stamp_ = *stamp;
    cached_lines_ = count_;
    cached_format_ = format_;
}

void MemoryStore::forget_file() {
    cache_valid_ = false;
    cached_path_.clear();
    cached_lines_ = 0;
}

} // namespace vessa
