#pragma once

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vessa {

/// The one failure type of the engine: its message is what the error box shows.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Throws Error("what \"path\": reason"), the reason being the system's text for error.
[[noreturn]] inline void fail_file(std::string_view what, const std::filesystem::path& path, int error) {
    std::string message(what);
    message += " \"";
    message += path.string();
    message += "\": ";
    message += std::strerror(error);
    throw Error(message);
}

/// Throws the error of a file that cannot be opened for reading.
[[noreturn]] inline void fail_open(const std::filesystem::path& path, int error) {
    fail_file("Unable to open file", path, error);
}

/// Throws the error of a file that cannot be created or written.
[[noreturn]] inline void fail_create(const std::filesystem::path& path, int error) {
    fail_file("Unable to create file", path, error);
}

} // namespace vessa
