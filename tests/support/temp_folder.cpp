/*
 * Gives a test a uniquely named folder and small helpers to fill and read it. The constructor
 * makes the folder and may enter it; the destructor first goes back to the earlier directory, then
 * deletes the tree, ignoring errors so that clean-up cannot throw.
 */
#include "temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace vessa::test {

namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string& tag, bool make_current, Place place) {
    const fs::path base =
        place == Place::Memory && ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / (tag + "_XXXXXX")).string();
    // mkdtemp writes the chosen name over the six X characters, so pattern holds the real path
    // only after this call.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder: " + std::string(std::strerror(errno)));
    }
    path_ = pattern;
    if (make_current) {
        previous_ = fs::current_path();
        fs::current_path(path_);
    }
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // previous_ is filled only when the constructor entered the folder, so empty means there is
    // nowhere to return to.
    if (!previous_.empty()) {
        fs::current_path(previous_, ignored);
    }
    // A test may have taken the write permission away to make saves fail.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::set<std::string> TempFolder::names() const {
    std::set<std::string> result;
    // Lists one level only: a subfolder appears by name, its contents do not.
    for (const auto& entry : fs::directory_iterator(path_)) {
        result.insert(entry.path().filename().string());
    }
    return result;
}

void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace vessa::test
