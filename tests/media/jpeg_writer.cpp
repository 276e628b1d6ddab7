/*
 * Compresses a picture computed by a callback into a JPEG file through libjpeg, one row at a time.
 * The kind settles the channel count and colour space first, then defaults, quality and
 * progression are applied, and only then does compression start; libjpeg depends on this order.
 */
#include "jpeg_writer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace vessa::test {

void write_jpeg(const std::filesystem::path& path, JpegKind kind, int width, int height,
                const std::function<Pixel(int x, int y)>& pixel_at) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot create " + path.string());
    }
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The default handler ends the process, which is acceptable for a fixture that can only fail on a full disk.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    switch (kind) {
    case JpegKind::Grayscale:
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
        break;
    case JpegKind::Cmyk:
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_CMYK;
        break;
    // Baseline and Progressive both take RGB input and part ways only at the progression step
    // below.
    default:
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        break;
    }
    // The defaults are derived from the input colour space, so it must be set by now. They would
    // also overwrite a quality or progression chosen earlier.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (kind == JpegKind::Progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    // Samples are interleaved: an RGB row of width 2 has 6 of them, and the pixel at x = 1 fills 3
    // to 5.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * cinfo.input_components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Pixel p = pixel_at(x, y);
            const std::uint8_t channels[4] = {p.c0, p.c1, p.c2, p.c3};
            for (int c = 0; c < cinfo.input_components; ++c) {
                row[static_cast<std::size_t>(x) * cinfo.input_components + c] = channels[c];
            }
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    // Finishing writes the buffered rest and the end marker through the file, so it must come
    // before fclose.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

} // namespace vessa::test
