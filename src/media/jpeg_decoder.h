#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// Picture files into plain pixels, with every fault of the file reported as an Error.
namespace vessa {

/// A decoded picture: 3 bytes (red, green, blue) per pixel, rows top-down with no padding.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

/// Decodes a JPEG file; throws Error with the decoder's message on any warning or error, even a recoverable one.
DecodedImage decode_jpeg_file(const std::filesystem::path& path);

/// Decodes JPEG bytes held in memory, with the same checks as a file.
DecodedImage decode_jpeg_bytes(std::span<const std::uint8_t> bytes);

/// Decodes a picture file by its extension (".jpg" or ".jpeg", any case); throws Error for any other extension.
DecodedImage load_picture_file(const std::filesystem::path& path);

} // namespace vessa
