/*
 * Decodes the JPEG files kept in the source tree and checks that they have the agreed size and
 * enough contrast. For the built-in picture it also reads the header directly with libjpeg,
 * because the decoded pixels no longer tell how the file was stored. The numbered pictures are
 * kept in memory and compared pair by pair, so a duplicate under another number is caught.
 */
#include "media/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

// Checks the committed pictures that scripts/make_pictures.sh draws, as the program will decode them.
namespace vessa {
namespace {

// The build defines the macro, so the pictures are found whatever directory the tests run from.
const std::filesystem::path source_dir = VESSA_SOURCE_DIR;

// The defaults match no usable picture: if the file cannot be opened, zero components fail the
// later checks as well.
struct JpegLayout {
    bool progressive = false;
    int components = 0;
    int precision = 0;
    J_COLOR_SPACE colour_space = JCS_UNKNOWN;
};

// The built-in picture goes into a Qt resource, whose JPEG reader is not ours: keep it to the plainest layout.
JpegLayout read_layout(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error handler must be set before the decompressor is created, because creation can
    // already report errors. The standard handler exits the process on a fatal one, so callers
    // decode the file with decode_jpeg_file first, which throws instead.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file.get());
    jpeg_read_header(&cinfo, TRUE);
    // The values are copied out before the decompressor is destroyed. Reading the header is enough
    // to fill them; no pixels are decoded here.
    const JpegLayout layout{cinfo.progressive_mode != 0, cinfo.num_components, cinfo.data_precision,
                            cinfo.jpeg_color_space};
    jpeg_destroy_decompress(&cinfo);
    return layout;
}

// Standard deviation of the brightness, as the root of the mean square minus the squared mean. One
// flat colour gives about 0; half black and half white gives a mean of 127.5 and a spread of
// 127.5.
double brightness_spread(const DecodedImage& image) {
    double sum = 0;
    double squares = 0;
    const std::size_t pixels = image.rgb.size() / 3;
    for (std::size_t i = 0; i < pixels; ++i) {
        const double y = 0.299 * image.rgb[3 * i] + 0.587 * image.rgb[3 * i + 1] + 0.114 * image.rgb[3 * i + 2];
        sum += y;
        squares += y * y;
    }
    const double mean = sum / static_cast<double>(pixels);
    return std::sqrt(squares / static_cast<double>(pixels) - mean * mean);
}

// Average distance per colour byte: {10, 20, 30} against {16, 20, 24} gives (6 + 0 + 6) / 3 = 4.
// The second picture must hold at least as many bytes as the first.
double mean_difference(const DecodedImage& a, const DecodedImage& b) {
    double total = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        total += std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i]));
    }
    return total / static_cast<double>(a.rgb.size());
}

TEST(BuiltinPicture, IsA211By302BaselineColourJpeg) {
    const auto path = source_dir / "src/ui/builtin_picture.jpg";
    const DecodedImage image = decode_jpeg_file(path);
    EXPECT_EQ(image.width, 211);
    EXPECT_EQ(image.height, 302);
    EXPECT_GT(brightness_spread(image), 20.0);

    const JpegLayout layout = read_layout(path);
    EXPECT_FALSE(layout.progressive);
    EXPECT_EQ(layout.components, 3);
    EXPECT_EQ(layout.precision, 8);
    // This is the colour space stored in the file, not the RGB the decoder hands out.
    EXPECT_EQ(layout.colour_space, JCS_YCbCr);
}

TEST(NumberedPictures, AllDecodeAndNoTwoLookAlike) {
    std::vector<DecodedImage> pictures;
    // Numbers 0 to 24 are loaded in order, so an index in the vector is also the picture's number
    // in the messages below.
    for (int i = 0; i <= 24; ++i) {
        const auto path = source_dir / "data" / ("vessa" + std::to_string(i) + ".jpg");
        SCOPED_TRACE(path.string());
        pictures.push_back(load_picture_file(path));
        EXPECT_EQ(pictures.back().width, 211);
        EXPECT_EQ(pictures.back().height, 302);
        // A blank or washed-out picture has almost no spread of brightness.
        EXPECT_GT(brightness_spread(pictures.back()), 20.0);
        EXPECT_LT(std::filesystem::file_size(path), 40'000u);
    }
    for (std::size_t a = 0; a < pictures.size(); ++a) {
        // Starting at a + 1 skips comparing a picture with itself and takes each pair once: 25 *
        // 24 / 2 = 300 comparisons.
        for (std::size_t b = a + 1; b < pictures.size(); ++b) {
            EXPECT_GT(mean_difference(pictures[a], pictures[b]), 8.0) << "vessa" << a << " and vessa" << b;
        }
    }
}

} // namespace
} // namespace vessa
