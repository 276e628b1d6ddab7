#include "text_file.h"

#include "error.h"
#include "file_write.h"
#include "side_by_side.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa {

namespace fs = std::filesystem;

void for_each_line(std::string_view text, const std::function<void(std::string_view)>& on_line) {
    scan_lines(text, [&](const char* begin, const char* end) {
        on_line(std::string_view(begin, static_cast<std::size_t>(end - begin)));
    });
}

std::string join_lines_crlf(const std::vector<std::string>& lines) {
    std::size_t total = 0;
    for (const auto& line : lines) {
        total += line.size() + 2;
    }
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

namespace {

// Reads up to n bytes at offset with pread until the end of the file; returns the bytes read, or sets error.
std::size_t pread_all(int fd, char* into, std::size_t n, std::size_t offset, int& error) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t part = ::pread(fd, into + got, n - got, static_cast<off_t>(offset + got));
        if (part < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return got;
        }
        if (part == 0) {
            break;
        }
        got += static_cast<std::size_t>(part);
    }
    return got;
}

// From this size a file is read in two halves at once, so that two cores share the first touch of the buffer's
// fresh pages and the copy out of the page cache.
constexpr std::size_t kReadInTwoFrom = std::size_t{16} << 20;

// Reads [0, size) of the file into `into`, the second half on another thread; returns how many bytes from the start
// were read without a gap (fewer than size if the file shrank meanwhile), or sets error.
std::size_t read_in_two(int fd, char* into, std::size_t size, int& error) {
    const std::size_t half = size / 2;
    int second_error = 0;
    std::size_t second_got = 0;
    std::size_t first_got = 0;
    run_side_by_side([&] { first_got = pread_all(fd, into, half, 0, error); },
                     [&] { second_got = pread_all(fd, into + half, size - half, half, second_error); });
    if (error == 0) {
        error = second_error;
    }
    return first_got < half ? first_got : half + second_got;
}

// One read into a buffer of the file's size (more only if it grows meanwhile). The stamp is taken before reading,
// so a change during the read shows up as a new stamp.
template <class Bytes>
Bytes read_whole(const fs::path& path, FileStamp& stamp, const std::function<std::size_t(std::size_t size)>& headroom) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fail_open(path, errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        fail_open(path, error);
    }
    stamp = stamp_from(info);
    // The size is only a hint for what is not a regular file (/proc files report none). Room reserved beyond it is
    // only address space until something is written there.
    const std::size_t size = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;
    Bytes bytes;
    bytes.reserve(size + (headroom ? headroom(size) : 0));
    bytes.resize(size);
    std::size_t used = 0;
    if (size >= kReadInTwoFrom && std::thread::hardware_concurrency() > 1) {
        int error = 0;
        used = read_in_two(fd, bytes.data(), size, error);
        // The reads below go on from where these stopped, for a file that grew meanwhile.
        if (error == 0 && ::lseek(fd, static_cast<off_t>(used), SEEK_SET) < 0) {
            error = errno;
        }
        if (error != 0) {
            ::close(fd);
            fail_open(path, error);
        }
    }
    char spare[4096];
    for (;;) {
        const bool in_buffer = used < bytes.size();
        char* into = in_buffer ? bytes.data() + used : spare;
        const std::size_t room = in_buffer ? bytes.size() - used : sizeof spare;
        const ssize_t got = ::read(fd, into, room);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            fail_open(path, error);
        }
        if (got == 0) {
            break;
        }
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

} // namespace

std::string read_file(const fs::path& path) {
    FileStamp ignored;
    return read_whole<std::string>(path, ignored, {});
}

LargeString read_file(const fs::path& path, FileStamp& stamp,
                      const std::function<std::size_t(std::size_t size)>& headroom) {
    return read_whole<LargeString>(path, stamp, headroom);
}

TextList load_text_list(const fs::path& path) {
    TextList list;
    const std::string text = decode_text(read_file(path), list.format);
    scan_lines(text, [&](const char* begin, const char* end) { list.lines.emplace_back(begin, end); });
    return list;
}

SaveMode save_text_list(const std::vector<std::string>& lines, TextFormat format, const fs::path& path) {
    return write_file_atomic(path, encode_text(join_lines_crlf(lines), format));
}

fs::path path_in_cwd(std::string_view name) {
    std::error_code error;
    fs::path directory = fs::current_path(error);
    if (error) {
        throw Error("Unable to find the current directory: " + error.message());
    }
    return directory / name;
}

bool file_exists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

} // namespace vessa