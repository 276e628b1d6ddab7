#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// Writes small JPEG files at test time so the decoder tests need no committed fixtures.
namespace vessa::testing {

enum class JpegKind { Baseline, Progressive, Grayscale, Cmyk };

/// One pixel as the writer receives it: RGB for colour kinds; gray uses red, CMYK adds black in the fourth channel.
struct Pixel {
    std::uint8_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
};

/// Writes a JPEG of the given kind whose pixels come from pixel_at(x, y), at quality 95.
void write_jpeg(const std::filesystem::path& path, JpegKind kind, int width, int height,
                const std::function<Pixel(int x, int y)>& pixel_at);

/// Returns the whole content of a file.
std::string read_bytes(const std::filesystem::path& path);

/// Replaces the content of a file with the given bytes.
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

// A folder of its own for each test, removed with everything inside when the test ends.
class TempDir {
public:
    /// Creates a fresh folder under the system's temporary folder.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// Returns the path of a file named name inside the folder.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    /// Returns the folder's path.
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace vessa::testing
