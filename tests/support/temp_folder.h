#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

// Every file the program touches lives in a folder; each test gets a fresh one.
namespace vessa::test {

/// A fresh folder, removed with everything in it at the end; when asked, it is the current directory meanwhile, as
/// the program's files live in the current directory.
class TempFolder {
public:
    enum class Place {
        Disk,   // under the system's temporary folder
        Memory, // under /dev/shm where it may be written, so that many small files cost no disk work
    };
    /// Makes the folder, named after tag, and enters it when make_current is set.
    explicit TempFolder(const std::string& tag, bool make_current = false, Place place = Place::Disk);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// Returns the folder's path.
    const std::filesystem::path& path() const { return path_; }
    /// Returns the path of name inside the folder.
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    /// Returns the names of the entries in the folder.
    std::set<std::string> names() const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

/// Replaces the bytes of a file, creating it when it is missing; throws when it cannot be written.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

/// Returns the bytes of a file (nothing when it cannot be read).
std::string read_bytes(const std::filesystem::path& path);

} // namespace vessa::test
