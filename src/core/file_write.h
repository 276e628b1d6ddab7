#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

// Writing files: crash-safe replacement of a whole file, appending, creating an empty one.
namespace vessa {

/// The system calls a crash-safe save goes through. Each one is the real call unless overridden, so a test's
/// stand-in overrides only the call it breaks or records.
class FileOps {
public:
    virtual ~FileOps() = default;
    /// Opens path like open(2): returns a descriptor, or -1 with errno set.
    virtual int open(const char* path, int flags, int mode);
    /// Writes up to size bytes like write(2): returns how many it wrote, or -1 with errno set.
    virtual long write(int fd, const void* data, unsigned long size);
    /// Flushes an open file to the disk like fsync(2); returns 0, or -1 with errno set.
    virtual int fsync(int fd);
    /// Closes a descriptor like close(2); returns 0, or -1 with errno set (the descriptor is released either way).
    virtual int close(int fd);
    /// Renames from over to like rename(2), atomically; returns 0, or -1 with errno set.
    virtual int rename(const char* from, const char* to);
    /// Removes the name path like unlink(2); returns 0, or -1 with errno set.
    virtual int unlink(const char* path);
    /// Sets the permission bits of an open file.
    virtual int fchmod(int fd, unsigned mode);
    /// Cuts or extends an open file to length bytes.
    virtual int ftruncate(int fd, long long length);
};

/// Returns the operations in use (the real system calls unless a test installed others). They are one set for the
/// whole process, as the system calls are, so a test's stand-in reaches every save without being handed down.
FileOps& file_ops();

/// Installs ops for file writing until the returned guard resets it; for tests.
class ScopedFileOps {
public:
    /// Makes ops the operations in use.
    explicit ScopedFileOps(FileOps& ops);
    /// Puts back the operations that were in use before.
    ~ScopedFileOps();
    ScopedFileOps(const ScopedFileOps&) = delete;
    ScopedFileOps& operator=(const ScopedFileOps&) = delete;

private:
    FileOps* previous_;
};

/// How a save put the new content in place.
enum class SaveMode {
    Replaced, // written beside the file, synced and renamed over it: a crash or power cut leaves old or new, whole
    InPlace,  // written over the file itself: a crash or power cut during the save can leave it mixed or cut short
};

/// Replaces path's content with bytes via a synced temporary file and rename (in place where that cannot be done);
/// a failure before the rename keeps the old file.
SaveMode write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

/// Replaces path's content like write_file_atomic with the pieces next_piece returns until it returns an empty one.
SaveMode write_file_atomic(const std::filesystem::path& path, const std::function<std::string_view()>& next_piece);

/// Appends bytes to path, creating the file when it is missing.
void append_to_file(const std::filesystem::path& path, std::string_view bytes);

/// Creates path as an empty file unless it exists; an existing file is not touched.
void create_empty_if_missing(const std::filesystem::path& path);

} // namespace vessa
