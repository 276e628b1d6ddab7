#include "memory_store.h"

#include "error.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail_open(const fs::path& path, int error) {
    throw Error("Unable to open file \"" + path.string() + "\": " + std::strerror(error));
}

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

template <class Identity> Identity identity_of(const struct stat& info) {
    return Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                    static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

// Reads the whole file with one read into a buffer of its size (more only if it grows meanwhile) and reports the
// status the content belongs to: taken before reading, so a change during the read shows up as a new identity.
std::string read_whole(const fs::path& path, struct stat& info) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        fail_open(path, errno);
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        fail_open(path, error);
    }
    std::string bytes(S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0, '\0');
    std::size_t used = 0;
    char spare[4096];
    for (;;) {
        const bool in_buffer = used < bytes.size();
        char* into = in_buffer ? bytes.data() + used : spare;
        const std::size_t room = in_buffer ? bytes.size() - used : sizeof spare;
        const ssize_t got = ::read(fd, into, room);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            fail_open(path, error);
        }
        if (got == 0)
            break;
        if (in_buffer) {
            used += static_cast<std::size_t>(got);
        } else {
            bytes.append(spare, static_cast<std::size_t>(got));
            used = bytes.size();
        }
    }
    ::close(fd);
    bytes.resize(used);
    return bytes;
}

struct BreakCounts {
    std::size_t lf = 0, cr = 0, crlf = 0;
};

// Counts the line-break bytes sixteen at a time; knowing the exact number of lines up front lets the offsets take
// eight bytes a line and no more.
BreakCounts count_breaks(std::string_view text) {
    typedef unsigned char Bytes __attribute__((vector_size(16)));
    typedef signed char Flags __attribute__((vector_size(16)));
    BreakCounts counts;
    const char* p = text.data();
    const char* const end = p + text.size();
    const auto add = [](std::size_t& total, Flags lanes) {
        for (int i = 0; i < 16; ++i)
            total += static_cast<unsigned char>(lanes[i]);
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

// Calls on_line(begin, end) for each line like scan_lines, for text known to hold no CR outside a CR LF: one search
// a line instead of two.
template <class OnLine> void scan_lf_lines(std::string_view text, OnLine&& on_line) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!found) {
            on_line(p, end);
            return;
        }
        const char* const lf = static_cast<const char*>(found);
        on_line(p, lf > p && lf[-1] == '\r' ? lf - 1 : lf);
        p = lf + 1;
    }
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
        offsets_.resize(count_ + 1);
        if (count_ < cached_lines_)
            forget_file();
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
        struct stat info {};
        // A failing stat falls through to the real read, which reports the reason.
        if (::stat(path.c_str(), &info) == 0 && identity_of<FileIdentity>(info) == cached_identity_) {
            // Lines appended since are dropped, as a real read of the file would drop them; they stay in the
            // buffer until the next append, which then changes the generation.
            count_ = cached_lines_;
            format_ = cached_format_;
            return;
        }
    }

    struct stat info {};
    std::string bytes = read_whole(path, info);
    TextFormat format;
    std::size_t start = 0;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        bytes = decode_text(bytes, format);
    } else if (bytes.starts_with("\xEF\xBB\xBF")) {
        format = {Encoding::Utf8, true};
        start = 3;
    }

    const std::string_view text(bytes.data() + start, bytes.size() - start);
    const BreakCounts breaks = count_breaks(text);
    const bool open_end = !text.empty() && text.back() != '\n' && text.back() != '\r';
    const std::size_t lines = breaks.lf + (breaks.cr - breaks.crlf) + (open_end ? 1 : 0);
    std::vector<std::uint64_t> offsets(lines + 1);

    // Lines move down over the line breaks in place; the write position never passes the read position.
    char* const base = bytes.data();
    char* w = base;
    std::uint64_t* o = offsets.data();
    *o++ = 0;
    const auto keep = [&](const char* begin, const char* end) {
        const auto length = static_cast<std::size_t>(end - begin);
        if (w != begin)
            std::memmove(w, begin, length);
        w += length;
        *o++ = static_cast<std::uint64_t>(w - base);
    };
    if (breaks.cr == breaks.crlf)
        scan_lf_lines(text, keep);
    else
        scan_lines(text, keep);
    assert(o == offsets.data() + offsets.size());
    bytes.resize(static_cast<std::size_t>(w - base));

    buffer_ = std::move(bytes);
    offsets_ = std::move(offsets);
    count_ = lines;
    format_ = format;
    ++generation_;
    cache_valid_ = true;
    cached_path_ = path;
    cached_identity_ = identity_of<FileIdentity>(info);
    cached_lines_ = count_;
    cached_format_ = format_;
}

void MemoryStore::save(const fs::path& path) {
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
    write_file_atomic(path, [&]() -> std::string_view {
        const bool at_start = std::exchange(first, false);
        const std::size_t mark = at_start && !utf16 && format_.bom ? 3 : 0;
        piece.reserve(std::min(kPieceSize, 3 + offsets_[count_] + 2 * count_));
        piece.assign("\xEF\xBB\xBF", mark);
        while (next_line < count_ && piece.size() < kPieceSize) {
            piece += (*this)[next_line++];
            piece += "\r\n";
        }
        const std::string_view lines = std::string_view(piece).substr(mark);
        if (at_start || utf16)
            exact = exact && round_trips(lines, format_);
        if (!utf16)
            return piece;
        encoded = encode_text(lines, at_start ? format_ : TextFormat{format_.encoding, false});
        return encoded;
    });
    if (exact)
        remember_file(path);
    else
        forget_file();
}

void MemoryStore::remember_file(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        forget_file();
        return;
    }
    cache_valid_ = true;
    cached_path_ = path;
    cached_identity_ = identity_of<FileIdentity>(info);
    cached_lines_ = count_;
    cached_format_ = format_;
}

void MemoryStore::forget_file() {
    cache_valid_ = false;
    cached_path_.clear();
    cached_lines_ = 0;
}

} // namespace vessa
