/*
 * Mounts a tmpfs over a folder for the object's lifetime. When the system refuses, mounted_ stays
 * false and the destructor detaches nothing.
 */
#include "small_disk.h"

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace vessa::test {

SmallDisk::SmallDisk(const std::filesystem::path& where, bool read_only) : where_(where) {
    std::error_code ignored;
    std::filesystem::create_directories(where_, ignored);
    mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, "size=64k") == 0;
    if (!mounted_) {
        reason_ = std::strerror(errno);
    }
}

SmallDisk::~SmallDisk() {
    if (mounted_) {
        ::umount2(where_.c_str(), MNT_DETACH);
    }
}

bool SmallDisk::make_read_only() {
    // A remount changes the flags of the file system already there, so files written earlier stay
    // readable.
    if (::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
        return true;
    }
    reason_ = std::strerror(errno);
    return false;
}

} // namespace vessa::test
