#pragma once

#include <filesystem>
#include <string>

namespace vessa::test {

/// A small memory-backed file system of a test's own, mounted over a folder and detached at the end. As root,
/// permission bits bind nobody, so a read-only or full disk is how a test makes writing fail for real. Where
/// mounting is not allowed, mounted() is false and reason() says why, for the test to skip.
class SmallDisk {
public:
    /// Mounts 64 KiB over where (made if missing), read-only from the start when asked.
    explicit SmallDisk(const std::filesystem::path& where, bool read_only = false);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    /// Makes the file system read-only; returns false, with the reason, when the system refuses.
    bool make_read_only();

private:
    std::filesystem::path where_;
    bool mounted_ = false;
    std::string reason_;
};

} // namespace vessa::test
