#include "file_write.h"

#include "error.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessa {

namespace {

namespace fs = std::filesystem;

FileOps system_ops;
FileOps* current_ops = &system_ops;

// Owns a descriptor and closes it when the scope ends, unless close() did before: through ops when it was opened
// through them, so that a test's stand-in sees every close, else with the system call. Linux releases a descriptor
// even when its close fails, so it is closed once, whatever the result.
class Descriptor {
public:
    // Owns fd (none for -1), to be closed with the system call.
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    // Owns fd (none for -1), opened through ops and to be closed through them.
    Descriptor(FileOps& ops, int fd) : fd_(fd), ops_(&ops) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close_now();
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Takes fd, to be closed with the system call, into an owner of none.
    void adopt(int fd) { fd_ = fd; }
    // Closes the descriptor now; returns 0 or the errno of the failing close.
    int close() { return close_now() == 0 ? 0 : errno; }

private:
    int close_now() {
        const int fd = std::exchange(fd_, -1);
        return ops_ != nullptr ? ops_->close(fd) : ::close(fd);
    }

    int fd_;
    FileOps* ops_ = nullptr;
};

// Removes a temporary file when the scope ends unless keep() said that it took the file's place: a save that fails
// leaves nothing behind. Declared before the file's Descriptor, so that the file is closed before it is removed.
class RemovedUnlessKept {
public:
    RemovedUnlessKept(FileOps& ops, const fs::path& path) : ops_(ops), path_(path) {}
    ~RemovedUnlessKept() {
        if (!kept_) {
            ops_.unlink(path_.c_str());
        }
    }
    RemovedUnlessKept(const RemovedUnlessKept&) = delete;
    RemovedUnlessKept& operator=(const RemovedUnlessKept&) = delete;

    void keep() { kept_ = true; }

private:
    FileOps& ops_;
    const fs::path& path_;
    bool kept_ = false;
};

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
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (done == 0) {
            return EIO; // No progress and no reason given: retrying could spin for ever.
        }
        p += done;
        left -= static_cast<std::size_t>(done);
    }
    return 0;
}

// Returns 0 or the errno of the failing write and counts the bytes written; whatever next_piece throws passes through.
int write_pieces(FileOps& ops, int fd, const std::function<std::string_view()>& next_piece, std::uint64_t& written) {
    for (;;) {
        const std::string_view piece = next_piece();
        if (piece.empty()) {
            return 0;
        }
        if (const int error = write_all(ops, fd, piece)) {
            return error;
        }
        written += piece.size();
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
        if (!fs::is_symlink(fs::symlink_status(target, ec))) {
            break;
        }
        fs::path link = fs::read_symlink(target, ec);
        if (ec) {
            break;
        }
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
    if (folder == nullptr) {
        return;
    }
    const std::string prefix = temporary_prefix(name);
    while (const dirent* entry = ::readdir(folder)) {
        if (!is_temporary_of(entry->d_name, prefix)) {
            continue;
        }
        const Descriptor file(::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        // Removed while still locked, so no other sweep can see it free in between.
        if (file && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

// Writes the new content straight into the file. Devices, pipes and the like take it as it comes. A regular file
// keeps its inode, and with it owner, mode and every name; its new bytes go over the old ones and the file is cut
// to length last, so a save that only adds lines, as most do, never puts the old ones at risk. What this cannot
// promise is the crash-safe save's all or nothing: a crash or a failure in the middle can leave the file part new
// and part old, or cut short.
void write_in_place(FileOps& ops, const fs::path& shown, const fs::path& target, bool regular,
                    const std::function<std::string_view()>& next_piece) {
    Descriptor file(ops, open_retrying(ops, target.c_str(), O_WRONLY | O_CLOEXEC | (regular ? 0 : O_TRUNC), 0));
    if (!file) {
        fail_create(shown, errno);
    }
    std::uint64_t written = 0;
    int error = write_pieces(ops, file.get(), next_piece, written);
    if (regular && error == 0 && ops.ftruncate(file.get(), static_cast<long long>(written)) != 0) {
        error = errno;
    }
    if (regular && error == 0 && fsync_retrying(ops, file.get()) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = file.close();
    }
    if (error != 0) {
        fail_create(shown, error);
    }
}

// Whether a failure to create a file means that the folder does not let this user add files to it.
bool refused_by_folder(int error) {
    return error == EACCES || error == EPERM;
}

} // namespace

int FileOps::open(const char* path, int flags, int mode) {
    return ::open(path, flags, mode);
}

long FileOps::write(int fd, const void* data, unsigned long size) {
    return ::write(fd, data, size);
}

int FileOps::fsync(int fd) {
    return ::fsync(fd);
}

int FileOps::close(int fd) {
    return ::close(fd);
}

int FileOps::rename(const char* from, const char* to) {
    return ::rename(from, to);
}

int FileOps::unlink(const char* path) {
    return ::unlink(path);
}

int FileOps::fchmod(int fd, unsigned mode) {
    return ::fchmod(fd, static_cast<mode_t>(mode));
}

int FileOps::ftruncate(int fd, long long length) {
    return ::ftruncate(fd, static_cast<off_t>(length));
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

SaveMode write_file_atomic(const fs::path& path, std::string_view bytes) {
    bool given = false;
    return write_file_atomic(path, [&]() -> std::string_view {
        if (given) {
            return {};
        }
        given = true;
        return bytes;
    });
}

SaveMode write_file_atomic(const fs::path& path, const std::function<std::string_view()>& next_piece) {
    FileOps& ops = file_ops();
    const fs::path target = resolve_links(path);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        write_in_place(ops, path, target, false, next_piece);
        return SaveMode::InPlace;
    }
    // Renaming would slip past a file that its owner made read-only; a plain write would be refused, so are we.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        fail_create(path, errno);
    }
    const fs::path parent = target.parent_path();
    const fs::path directory = parent.empty() ? fs::path(".") : parent;
    // A rename would give this name a new file and leave the file's other names on the old content.
    if (exists && old.st_nlink > 1) {
        write_in_place(ops, path, target, true, next_piece);
        sweep_stale_temporaries(directory, target.filename().string());
        return SaveMode::InPlace;
    }

    // Marks the temporary file as in use until this save ends or its process dies; see sweep_stale_temporaries. The
    // lock sits on a descriptor of its own, so that closing the file before the rename does not drop it; made before
    // every other descriptor of the save, it is let go after all of them.
    Descriptor lock;
    // The directory is opened first so that the one step after the rename (its fsync) cannot fail on opening.
    Descriptor folder(ops, open_retrying(ops, directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!folder) {
        fail_create(path, errno);
    }

    // A new file gets 0666 less the umask like any new file; a replaced one keeps its permission bits exactly.
    const int create_mode = exists ? 0600 : 0666;
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = directory / temporary_name(target.filename().string());
        fd = open_retrying(ops, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        const int error = errno;
        folder.close(); // nothing is lost if this fails: the save no longer needs the folder
        // A folder the user may not add files to (someone else's, or shared read-only) can still hold a file that
        // the user may write: it is saved the only way left.
        if (exists && refused_by_folder(error)) {
            write_in_place(ops, path, target, true, next_piece);
            return SaveMode::InPlace;
        }
        fail_create(path, error);
    }
    RemovedUnlessKept temporary(ops, temp);
    Descriptor file(ops, fd);
    lock.adopt(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    if (lock) {
        ::flock(lock.get(), LOCK_EX | LOCK_NB);
    }

    if (exists) {
        // Owner and group are kept where the system lets us (always for root, the group for its members); a save
        // by another user is allowed to leave the file owned by that user.
        [[maybe_unused]] const int ignored = ::fchown(file.get(), old.st_uid, old.st_gid);
        if (ops.fchmod(file.get(), old.st_mode & 07777) != 0) {
            fail_create(path, errno);
        }
    }
    std::uint64_t written = 0;
    if (const int error = write_pieces(ops, file.get(), next_piece, written)) {
        fail_create(path, error);
    }
    if (fsync_retrying(ops, file.get()) != 0) {
        fail_create(path, errno);
    }
    if (const int error = file.close()) {
        fail_create(path, error);
    }
    if (ops.rename(temp.c_str(), target.c_str()) != 0) {
        fail_create(path, errno);
    }
    temporary.keep();

    // The new content is in place now. A directory fsync that fails is still reported, since the rename may not
    // survive a crash; filesystems that cannot sync a directory at all have nothing more to offer.
    const int synced = fsync_retrying(ops, folder.get());
    const int sync_error = errno;
    folder.close();
    if (synced != 0 && sync_error != EINVAL && sync_error != ENOTSUP) {
        fail_create(path, sync_error);
    }
    sweep_stale_temporaries(directory, target.filename().string());
    return SaveMode::Replaced;
}

void append_to_file(const fs::path& path, std::string_view bytes) {
    FileOps& ops = file_ops();
    Descriptor file(ops, open_retrying(ops, path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!file) {
        fail_open(path, errno);
    }
    int error = write_all(ops, file.get(), bytes);
    if (error == 0) {
        error = file.close();
    }
    if (error != 0) {
        fail_open(path, error);
    }
}

void create_empty_if_missing(const fs::path& path) {
    FileOps& ops = file_ops();
    Descriptor file(ops, open_retrying(ops, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file) {
        if (errno == EEXIST) {
            return;
        }
        fail_create(path, errno);
    }
    if (const int error = file.close()) {
        fail_create(path, error);
    }
}

} // namespace vessa
