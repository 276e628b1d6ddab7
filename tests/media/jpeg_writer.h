#pragma once

#include "temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// Writes small JPEG files at test time so the decoder tests need no committed fixtures.
namespace vessa::test {

enum class JpegKind { Baseline, Progressive, Grayscale, Cmyk };

/// One pixel as the writer receives it: RGB for colour kinds; gray uses red, CMYK adds black in the fourth channel.
struct Pixel {
    std::uint8_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
};

/// Writes a JPEG of the given kind whose pixels come from pixel_at(x, y), at quality 95.
void write_jpeg(const std::filesystem::path& path, JpegKind kind, int width, int height,
                const std::function<Pixel(int x, int y)>& pixel_at);

} // namespace vessa::test
