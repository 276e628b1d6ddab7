#include "text_file.h"

#include "error.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(std::string_view what, const fs::path& path, int error) {
    std::string message(what);
    message += " \"";
    message += path.string();
    message += "\": ";
    message += std::strerror(error);
    throw Error(message);
}

[[noreturn]] void fail_open(const fs::path& path, int error) {
    fail("Unable to open file", path, error);
}
[[noreturn]] void fail_create(const fs::path& path, int error) {
    fail("Unable to create file", path, error);
}

// ---- UTF-16 <-> (generalized) UTF-8 ----

constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";
constexpr std::string_view kBomUtf16LE = "\xFF\xFE";
constexpr std::string_view kBomUtf16BE = "\xFE\xFF";

TextFormat sniff(std::string_view bytes) {
    if (bytes.starts_with(kBomUtf16LE))
        return {Encoding::Utf16LE, true};
    if (bytes.starts_with(kBomUtf16BE))
        return {Encoding::Utf16BE, true};
    if (bytes.starts_with(kBomUtf8))
        return {Encoding::Utf8, true};
    return {Encoding::Utf8, false};
}

std::size_t bom_size(TextFormat format) {
    if (!format.bom)
        return 0;
    return format.encoding == Encoding::Utf8 ? kBomUtf8.size() : kBomUtf16LE.size();
}

char* put_utf8(char* out, std::uint32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Lone surrogates land here too, as three bytes, so that they survive the trip back to UTF-16.
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

constexpr bool is_high_surrogate(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool is_low_surrogate(std::uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// A file with an odd number of bytes after the mark has one byte left over; it is read as if a zero byte followed
// it. That keeps the byte (nothing read is ever dropped) and a save writes it back as a whole code unit.
template <bool kBigEndian> std::uint32_t unit_at(const unsigned char* b) {
    return kBigEndian ? (std::uint32_t{b[0]} << 8 | b[1]) : (std::uint32_t{b[1]} << 8 | b[0]);
}

// A file with an odd number of bytes after the mark has one byte left over; it is read as if a zero byte followed
// it. That keeps the byte (nothing read is ever dropped) and a save writes it back as a whole code unit.
template <bool kBigEndian> std::string decode_utf16(std::string_view bytes) {
    std::vector<unsigned char> padded;
    if (bytes.size() % 2) {
        padded.assign(bytes.begin(), bytes.end());
        padded.push_back(0);
        bytes = std::string_view(reinterpret_cast<const char*>(padded.data()), padded.size());
    }
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = begin + bytes.size();

    // Sized exactly first: the text of a large memory file should not sit in a buffer half again its size. A pair
    // counts as two three-byte units here, two bytes more than its four.
    std::size_t size = 0;
    for (const auto* b = begin; b < end; b += 2) {
        const std::uint32_t u = unit_at<kBigEndian>(b);
        size += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (is_high_surrogate(u) && b + 2 < end && is_low_surrogate(unit_at<kBigEndian>(b + 2)))
            size -= 2;
    }
    std::string out(size, '\0');
    char* w = out.data();
    for (const auto* b = begin; b < end; b += 2) {
        std::uint32_t u = unit_at<kBigEndian>(b);
        if (u < 0x80) {
            *w++ = static_cast<char>(u);
            continue;
        }
        if (is_high_surrogate(u) && b + 2 < end) {
            const std::uint32_t next = unit_at<kBigEndian>(b + 2);
            if (is_low_surrogate(next)) {
                u = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
                b += 2;
            }
        }
        w = put_utf8(w, u);
    }
    return out;
}

// Reads one sequence of generalized UTF-8 (surrogates allowed) at p. Returns its length, or 0 with `length` set to
// the maximal invalid prefix (at least one byte) that a single U+FFFD replaces.
std::size_t next_code_point(const unsigned char* p, const unsigned char* end, std::uint32_t& cp, std::size_t& length) {
    const unsigned c = p[0];
    if (c < 0x80) {
        cp = c;
        return length = 1;
    }
    std::size_t need;
    unsigned low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 3;
        cp = c & 0x0F;
        if (c == 0xE0)
            low = 0xA0;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 4;
        cp = c & 0x07;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        length = 1;
        return 0;
    }
    std::size_t i = 1;
    for (; i < need; ++i) {
        if (p + i >= end || p[i] < low || p[i] > high)
            break;
        cp = cp << 6 | (p[i] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    if (i < need) {
        length = i;
        return 0;
    }
    return length = need;
}

// Calls on_unit for each UTF-16 code unit of utf8; returns whether decoding those units gives utf8 back.
template <class OnUnit> bool for_each_utf16_unit(std::string_view utf8, OnUnit&& on_unit) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    bool exact = true;
    bool after_high = false;
    while (p < end) {
        if (*p < 0x80) {
            on_unit(*p++);
            after_high = false;
            continue;
        }
        std::uint32_t cp = 0;
        std::size_t length = 0;
        if (next_code_point(p, end, cp, length) == 0) {
            cp = 0xFFFD;
            exact = false;
        }
        // A high then a low surrogate written apart would be read back as one pair: not the same text.
        if (after_high && is_low_surrogate(cp))
            exact = false;
        after_high = is_high_surrogate(cp);
        if (cp >= 0x10000) {
            on_unit(0xD800 + ((cp - 0x10000) >> 10));
            on_unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            on_unit(cp);
        }
        p += length;
    }
    return exact;
}

template <bool kBigEndian> void encode_utf16(std::string_view utf8, bool bom, std::string& out) {
    // No UTF-8 sequence gives more than two bytes of UTF-16 per byte it has.
    out.resize(2 + 2 * utf8.size());
    auto* w = reinterpret_cast<unsigned char*>(out.data());
    const auto put = [&w](std::uint32_t u) {
        *w++ = static_cast<unsigned char>(kBigEndian ? u >> 8 : u & 0xFF);
        *w++ = static_cast<unsigned char>(kBigEndian ? u & 0xFF : u >> 8);
    };
    if (bom)
        put(0xFEFF);
    for_each_utf16_unit(utf8, put);
    out.resize(static_cast<std::size_t>(w - reinterpret_cast<unsigned char*>(out.data())));
}

// ---- system calls ----

class SystemFileOps final : public FileOps {
public:
    int open(const char* path, int flags, int mode) override { return ::open(path, flags, mode); }
    long write(int fd, const void* data, unsigned long size) override { return ::write(fd, data, size); }
    int fsync(int fd) override { return ::fsync(fd); }
    int close(int fd) override { return ::close(fd); }
    int rename(const char* from, const char* to) override { return ::rename(from, to); }
    int unlink(const char* path) override { return ::unlink(path); }
};

SystemFileOps system_ops;
FileOps* current_ops = &system_ops;

int open_retrying(FileOps& ops, const char* path, int flags, int mode) {
    int fd;
    do {
        fd = ops.open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Returns 0 or the errno of the failing write.
int write_all(FileOps& ops, int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const long done = ops.write(fd, p, left);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (done == 0)
            return EIO; // No progress and no reason given: retrying could spin for ever.
        p += done;
        left -= static_cast<std::size_t>(done);
    }
    return 0;
}

// Returns 0 or the errno of the failing write; whatever next_piece throws passes through.
int write_pieces(FileOps& ops, int fd, const std::function<std::string_view()>& next_piece) {
    for (;;) {
        const std::string_view piece = next_piece();
        if (piece.empty())
            return 0;
        if (const int error = write_all(ops, fd, piece))
            return error;
    }
}

int fsync_retrying(FileOps& ops, int fd) {
    int result;
    do {
        result = ops.fsync(fd);
    } while (result < 0 && errno == EINTR);
    return result;
}

// Saves write through a symbolic link into the file it names, as a plain write would, instead of replacing the link.
fs::path resolve_links(const fs::path& path) {
    fs::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec)))
            break;
        fs::path link = fs::read_symlink(target, ec);
        if (ec)
            break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

constexpr std::size_t kRandomLetters = 6;

// The part of a temporary name that tells whose temporary it is: a marker no one picks by chance, so a sweep can
// never take a user's own ".memory.txt.backup" for one of ours. Long names are cut to stay within NAME_MAX.
std::string temporary_prefix(const std::string& name) {
    std::string prefix = ".";
    prefix.append(name, 0, 200);
    prefix += ".vessa-tmp-";
    return prefix;
}

std::string temporary_name(const std::string& name) {
    // Distinct per call and per process; O_EXCL settles any remaining collision.
    static std::atomic<std::uint64_t> counter{0};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x = (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^ (static_cast<std::uint64_t>(getpid()) << 40) ^
                      static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string result = temporary_prefix(name);
    for (std::size_t i = 0; i < kRandomLetters; ++i) {
        result += kAlphabet[x % 62];
        x /= 62;
    }
    return result;
}

bool is_temporary_of(std::string_view candidate, std::string_view prefix) {
    if (candidate.size() != prefix.size() + kRandomLetters || !candidate.starts_with(prefix)) {
        return false;
    }
    return std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(prefix.size()), candidate.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A save that was killed leaves its temporary file behind. Every save holds a lock on its temporary file until the
// rename, and the system drops the lock of a dead process, so a temporary of this file that can be locked belongs
// to no running save. Best effort: whatever cannot be checked or removed stays.
void sweep_stale_temporaries(const fs::path& directory, const std::string& name) {
    DIR* folder = ::opendir(directory.c_str());
    if (folder == nullptr)
        return;
    const std::string prefix = temporary_prefix(name);
    while (const dirent* entry = ::readdir(folder)) {
        if (!is_temporary_of(entry->d_name, prefix))
            continue;
        const int fd = ::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        // Removed while still locked, so no other sweep can see it free in between.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

// Devices, pipes and the like cannot be replaced by renaming; they get their bytes written straight in.
void write_in_place(FileOps& ops, const fs::path& shown, const fs::path& target,
                    const std::function<std::string_view()>& next_piece) {
    const int fd = open_retrying(ops, target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        fail_create(shown, errno);
    int error = 0;
    try {
        error = write_pieces(ops, fd, next_piece);
    } catch (...) {
        ops.close(fd);
        throw;
    }
    if (error) {
        ops.close(fd);
        fail_create(shown, error);
    }
    if (ops.close(fd) != 0)
        fail_create(shown, errno);
}

} // namespace

int FileOps::fchmod(int fd, unsigned mode) {
    return ::fchmod(fd, static_cast<mode_t>(mode));
}

FileOps& file_ops() {
    return *current_ops;
}

ScopedFileOps::ScopedFileOps(FileOps& ops) : previous_(current_ops) {
    current_ops = &ops;
}
ScopedFileOps::~ScopedFileOps() {
    current_ops = previous_;
}

std::string decode_text(std::string_view bytes, TextFormat& format) {
    format = sniff(bytes);
    const std::string_view body = bytes.substr(bom_size(format));
    if (format.encoding == Encoding::Utf8)
        return std::string(body);
    return format.encoding == Encoding::Utf16BE ? decode_utf16<true>(body) : decode_utf16<false>(body);
}

std::string encode_text(std::string_view utf8, TextFormat format) {
    std::string out;
    if (format.encoding == Encoding::Utf8) {
        out.reserve(bom_size(format) + utf8.size());
        if (format.bom)
            out += kBomUtf8;
        out += utf8;
        return out;
    }
    if (format.encoding == Encoding::Utf16BE)
        encode_utf16<true>(utf8, format.bom, out);
    else
        encode_utf16<false>(utf8, format.bom, out);
    return out;
}

bool round_trips(std::string_view utf8, TextFormat format) {
    if (format.encoding == Encoding::Utf8)
        return format.bom || sniff(utf8) == TextFormat{};
    // Without a mark, UTF-16 bytes would be read back as UTF-8.
    return format.bom && for_each_utf16_unit(utf8, [](std::uint32_t) {});
}

void for_each_line(std::string_view text, const std::function<void(std::string_view)>& on_line) {
    scan_lines(text, [&](const char* begin, const char* end) {
        on_line(std::string_view(begin, static_cast<std::size_t>(end - begin)));
    });
}

std::string join_lines_crlf(const std::vector<std::string>& lines) {
    std::size_t total = 0;
    for (const auto& line : lines)
        total += line.size() + 2;
    std::string out;
    out.reserve(total);
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

namespace {

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileStamp stamp_from(const struct stat& info) {
    return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

} // namespace

std::optional<FileStamp> stamp_of(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return stamp_from(info);
}

std::string read_file(const fs::path& path) {
    FileStamp ignored;
    return read_file(path, ignored);
}

// One read into a buffer of the file's size (more only if it grows meanwhile). The stamp is taken before reading,
// so a change during the read shows up as a new stamp.
std::string read_file(const fs::path& path, FileStamp& stamp) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        fail_open(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        fail_open(path, error);
    }
    stamp = stamp_from(info);
    // The size is only a hint for what is not a regular file (/proc files report none).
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

TextList load_text_list(const fs::path& path) {
    TextList list;
    const std::string text = decode_text(read_file(path), list.format);
    scan_lines(text, [&](const char* begin, const char* end) { list.lines.emplace_back(begin, end); });
    return list;
}

void save_text_list(const std::vector<std::string>& lines, TextFormat format, const fs::path& path) {
    write_file_atomic(path, encode_text(join_lines_crlf(lines), format));
}

void write_file_atomic(const fs::path& path, std::string_view bytes) {
    bool given = false;
    write_file_atomic(path, [&]() -> std::string_view {
        if (given)
            return {};
        given = true;
        return bytes;
    });
}

void write_file_atomic(const fs::path& path, const std::function<std::string_view()>& next_piece) {
    FileOps& ops = file_ops();
    const fs::path target = resolve_links(path);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        write_in_place(ops, path, target, next_piece);
        return;
    }
    // Renaming would slip past a file that its owner made read-only; a plain write would be refused, so are we.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        fail_create(path, errno);

    const fs::path parent = target.parent_path();
    const fs::path directory = parent.empty() ? fs::path(".") : parent;
    // The directory is opened first so that the one step after the rename (its fsync) cannot fail on opening.
    const int dir_fd = open_retrying(ops, directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir_fd < 0)
        fail_create(path, errno);

    // A new file gets 0666 less the umask like any new file; a replaced one keeps its permission bits exactly.
    const int create_mode = exists ? 0600 : 0666;
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = directory / temporary_name(target.filename().string());
        fd = open_retrying(ops, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        ops.close(dir_fd);
        fail_create(path, error);
    }
    // Marks the temporary file as in use until this save ends or its process dies; see sweep_stale_temporaries. The
    // lock sits on a descriptor of its own, so that closing the file before the rename does not drop it.
    struct Lock {
        int fd;
        ~Lock() {
            if (fd >= 0)
                ::close(fd);
        }
    } const lock{::fcntl(fd, F_DUPFD_CLOEXEC, 0)};
    if (lock.fd >= 0)
        ::flock(lock.fd, LOCK_EX | LOCK_NB);

    auto abandon = [&](int error, bool close_file) {
        if (close_file)
            ops.close(fd);
        ops.unlink(temp.c_str());
        ops.close(dir_fd);
        fail_create(path, error);
    };
    if (exists) {
        // Owner and group are kept where the system lets us (always for root, the group for its members); a save
        // by another user is allowed to leave the file owned by that user.
        [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        if (ops.fchmod(fd, old.st_mode & 07777) != 0)
            abandon(errno, true);
    }
    int error = 0;
    try {
        error = write_pieces(ops, fd, next_piece);
    } catch (...) {
        ops.close(fd);
        ops.unlink(temp.c_str());
        ops.close(dir_fd);
        throw;
    }
    if (error)
        abandon(error, true);
    if (fsync_retrying(ops, fd) != 0)
        abandon(errno, true);
    // Linux releases the descriptor even when close fails, so it is never closed twice.
    if (ops.close(fd) != 0)
        abandon(errno, false);
    if (ops.rename(temp.c_str(), target.c_str()) != 0)
        abandon(errno, false);

    // The new content is in place now. A directory fsync that fails is still reported, since the rename may not
    // survive a crash; filesystems that cannot sync a directory at all have nothing more to offer.
    const int synced = fsync_retrying(ops, dir_fd);
    const int sync_error = errno;
    ops.close(dir_fd);
    if (synced != 0 && sync_error != EINVAL && sync_error != ENOTSUP)
        fail_create(path, sync_error);
    sweep_stale_temporaries(directory, target.filename().string());
}

void append_to_file(const fs::path& path, std::string_view bytes) {
    FileOps& ops = file_ops();
    const int fd = open_retrying(ops, path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        fail_open(path, errno);
    if (const int error = write_all(ops, fd, bytes)) {
        ops.close(fd);
        fail_open(path, error);
    }
    if (ops.close(fd) != 0)
        fail_open(path, errno);
}

void create_empty_if_missing(const fs::path& path) {
    FileOps& ops = file_ops();
    const int fd = open_retrying(ops, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return;
        fail_create(path, errno);
    }
    if (ops.close(fd) != 0)
        fail_create(path, errno);
}

bool file_exists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

} // namespace vessa
