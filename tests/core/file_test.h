#pragma once

#include "core_checks.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

// What the tests of reading and writing files share: a fresh folder for each test and the messages failures give.
namespace vessa::test {

/// A test with a fresh folder of its own.
class FileTest : public ::testing::Test {
protected:
    std::filesystem::path at(const std::string& name) const { return dir_ / name; }

    TempFolder folder_{"vessa_files"};
    const std::filesystem::path dir_ = folder_.path();
};

/// Returns the message of a failure to create path with errno error.
inline std::string create_message(const std::filesystem::path& path, int error) {
    return "Unable to create file \"" + path.string() + "\": " + std::strerror(error);
}

/// Returns the message of a failure to open path with errno error.
inline std::string open_message(const std::filesystem::path& path, int error) {
    return "Unable to open file \"" + path.string() + "\": " + std::strerror(error);
}

} // namespace vessa::test
