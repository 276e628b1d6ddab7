#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

// Every file the engine touches lives in a folder; each test gets a fresh one.
namespace vessa::testing {

/// A fresh folder under the system's temporary folder, removed with everything in it at the end; when asked, it is
/// the current directory meanwhile, as the program's files live in the current directory.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag, bool make_current = false) {
        std::string pattern = (std::filesystem::temp_directory_path() / (tag + "_XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder: " + std::string(std::strerror(errno)));
        }
        path_ = pattern;
        if (make_current) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!previous_.empty()) {
            std::filesystem::current_path(previous_, ignored);
        }
        // A test may have taken the write permission away to make saves fail.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// Returns the folder's path.
    const std::filesystem::path& path() const { return path_; }
    /// Returns the path of name inside the folder.
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    /// Returns the names of the entries in the folder.
    std::set<std::string> names() const {
        std::set<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            result.insert(entry.path().filename().string());
        }
        return result;
    }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

/// Replaces the bytes of a file, creating it when it is missing.
inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

/// Returns the bytes of a file (nothing when it cannot be read).
inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace vessa::testing
