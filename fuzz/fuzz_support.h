#pragma once

// What the fuzz targets share: a check that stops the run on a broken rule, a private scratch folder, and file
// operations without the syncs, which would cost a disk flush per input and prove nothing here.

#include "core/file_write.h"
#include "core/text_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace vessa::fuzz {

/// Stops the run with the rule that was broken; libFuzzer keeps the input that did it.
[[noreturn]] inline void broken(const char* rule, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: broken rule: %s\n", file, line, rule);
    std::abort();
}

#define FUZZ_CHECK(rule) ((rule) ? void(0) : ::vessa::fuzz::broken(#rule, __FILE__, __LINE__))

/// Returns a folder of this process's own, made at the first call and removed at exit, in memory where possible.
inline const std::filesystem::path& scratch_folder() {
    // A plain array outlives every static object, so the exit handler can still read the name.
    static char name[64];
    static const std::filesystem::path folder = [] {
        std::snprintf(name, sizeof name, "%s/vessa-fuzz-XXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        if (mkdtemp(name) == nullptr) {
            broken("a scratch folder can be made", __FILE__, __LINE__);
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(name, ignored);
        });
        return std::filesystem::path(name);
    }();
    return folder;
}

/// The real calls, except that syncing succeeds without touching the disk.
class UnsyncedFileOps final : public FileOps {
public:
    int open(const char* path, int flags, int mode) override { return ::open(path, flags, mode); }
    long write(int fd, const void* data, unsigned long size) override { return ::write(fd, data, size); }
    int fsync(int) override { return 0; }
    int close(int fd) override { return ::close(fd); }
    int rename(const char* from, const char* to) override { return ::rename(from, to); }
    int unlink(const char* path) override { return ::unlink(path); }
};

/// Writes bytes to path in place, replacing what was there.
inline void put_file(const std::filesystem::path& path, std::string_view bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    FUZZ_CHECK(std::fclose(file) == 0);
}

} // namespace vessa::fuzz
