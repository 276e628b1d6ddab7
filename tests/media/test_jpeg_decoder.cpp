/*
 * Checks the JPEG decoder from three sides: pixels that come out right, exact error texts for
 * damaged or missing input, and the choice of reader by file extension. Most tests write a small
 * JPEG into a temporary folder, decode it or a damaged copy, and compare the result. The
 * parameterized suites keep their cases in tables, so a new layout, kind of damage or file name is
 * one more row. The last test holds decoding from memory to the same pixels and faults as decoding
 * from a file.
 */
#include "media/jpeg_decoder.h"

#include "core/error.h"
#include "jpeg_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

namespace vessa {
namespace {

using test::JpegKind;
using test::Pixel;
using test::TempFolder;

// Channels are int, so they can hold decoded bytes and expected values alike and be subtracted
// without wrapping.
struct Rgb {
    int r, g, b;
};

// Rows lie one after another without padding, three bytes a pixel. In a picture 32 wide, pixel (4,
// 21) starts at (21 * 32 + 4) * 3 = 2028. The position must lie inside the picture, so check its
// size before calling this.
Rgb pixel(const DecodedImage& image, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

// JPEG is lossy: a flat area comes back within a few steps of what was written.
void expect_near(Rgb actual, Rgb expected) {
    // Each channel may be off by 8 either way: a written 255 passes as 247, but not as 246.
    EXPECT_NEAR(actual.r, expected.r, 8);
    EXPECT_NEAR(actual.g, expected.g, 8);
    EXPECT_NEAR(actual.b, expected.b, 8);
}

// A two-colour picture: flat halves keep the colours exact enough to check, the edge between them is not sampled.
struct FormatCase {
    const char* name;
    JpegKind kind;
    // Left and right are the channel values handed to the writer. The expected colours are what
    // must come out as RGB, so they differ wherever the layout stores something else: grey 40
    // becomes {40, 40, 40}.
    Pixel left;
    Pixel right;
    Rgb expected_left;
    Rgb expected_right;
};

// Google Test finds this overload by the argument's type and shows the name in its reports instead
// of a dump of the object's bytes.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.name;
}

class DecodesEveryLayout : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecodesEveryLayout, IntoRgbRowsTopDown) {
    const FormatCase& c = GetParam();
    TempFolder dir{"vessa-media"};
    const auto path = dir / "picture.jpg";
    // Both colour edges fall at 16, a multiple of JPEG's 8 x 8 blocks and also of the 16 x 16
    // units used with halved colour resolution, so no block mixes two colours.
    constexpr int width = 32;
    constexpr int height = 24;
    // The bottom rows are black so that a picture decoded upside down is caught.
    test::write_jpeg(path, c.kind, width, height, [&](int x, int y) {
        if (y >= 16) {
            // In inverted CMYK, 255 for cyan, magenta and yellow is no ink and 0 for black is full
            // ink. All zeros would be full ink in every channel.
            return c.kind == JpegKind::Cmyk ? Pixel{255, 255, 255, 0} : Pixel{0, 0, 0, 0};
        }
        return x < width / 2 ? c.left : c.right;
    });

    const DecodedImage image = decode_jpeg_file(path);

    // These are ASSERTs because pixel() indexes by width: a wrong size must end the test before
    // the samples are read. The expected length is 32 * 24 * 3 = 2304 bytes.
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    ASSERT_EQ(image.rgb.size(), static_cast<std::size_t>(width * height * 3));
    // The samples keep at least four pixels away from the edges, where smoothing could blend the
    // colours. Upside down, row 4 would show row 19, which is black, and row 21 would show row 2,
    // which is coloured.
    expect_near(pixel(image, 4, 4), c.expected_left);
    expect_near(pixel(image, 27, 4), c.expected_right);
    expect_near(pixel(image, 4, 21), {0, 0, 0});
}

// The cmyk row's {255, 0, 0, 255} means no cyan, full magenta and yellow, and no black, which is
// red. The closing lambda names each test after its row, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DecodesEveryLayout,
    ::testing::Values(FormatCase{"baseline", JpegKind::Baseline, {255, 0, 0}, {0, 0, 255}, {255, 0, 0}, {0, 0, 255}},
                      FormatCase{
                          "progressive", JpegKind::Progressive, {0, 255, 0}, {255, 255, 0}, {0, 255, 0}, {255, 255, 0}},
                      FormatCase{"grayscale", JpegKind::Grayscale, {40}, {210}, {40, 40, 40}, {210, 210, 210}},
                      // As Adobe writes it: stored values are inverted, so 255 means no ink.
                      FormatCase{"cmyk", JpegKind::Cmyk, {255, 0, 0, 255}, {0, 0, 255, 255}, {255, 0, 0}, {0, 0, 255}}),
    [](const auto& row) { return std::string(row.param.name); });

// A 1 x 1 PNG: the commonest wrong file behind a .jpg name.
const unsigned char png_file[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                                  0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                                  0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
                                  0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xc9, 0xfe, 0x92,
                                  0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
// The length is given because the data contains zero bytes, where a string built from the pointer
// alone would end.
const std::string png_bytes(reinterpret_cast<const char*>(png_file), sizeof png_file);

// The damage function receives the bytes of a valid JPEG and returns what is to be written; rows
// that need no JPEG ignore the argument. The message must match in full.
struct BrokenCase {
    const char* name;
    std::function<std::string(const std::string& good)> damage;
    const char* message;
};

void PrintTo(const BrokenCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusesBrokenFile : public ::testing::TestWithParam<BrokenCase> {};

// libjpeg would hand out a partly grey picture for several of these; every one must become an Error instead.
TEST_P(RefusesBrokenFile, WithTheDecodersMessage) {
    const BrokenCase& c = GetParam();
    TempFolder dir{"vessa-media"};
    const auto good = dir / "good.jpg";
    // Noise makes the compressed data long enough to be cut in the middle of the scan.
    test::write_jpeg(good, JpegKind::Baseline, 64, 64, [](int x, int y) {
        const auto v = static_cast<std::uint8_t>((x * 37 + y * 91 + x * y * 13) % 251);
        // v * 7 exceeds a byte and the cast keeps the remainder: v = 37 gives 259, stored as 3.
        // That is fine here, as the pixels only have to be noisy.
        return Pixel{v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v * 7)};
    });
    const auto broken = dir / "broken.jpg";
    test::write_bytes(broken, c.damage(test::read_bytes(good)));

    try {
        decode_jpeg_file(broken);
        // FAIL returns from the test rather than throwing, so the catch below only sees what the
        // decoder threw.
        FAIL() << "no error for " << c.name;
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, RefusesBrokenFile,
    ::testing::Values(
        BrokenCase{"png", [](const std::string&) { return png_bytes; }, "Not a JPEG file: starts with 0x89 0x50"},
        BrokenCase{"text", [](const std::string&) { return std::string("hello"); },
                   "Not a JPEG file: starts with 0x68 0x65"},
        BrokenCase{"empty", [](const std::string&) { return std::string(); }, "Empty input file"},
        BrokenCase{"cut_in_scan", [](const std::string& good) { return good.substr(0, good.size() / 2); },
                   "Premature end of JPEG file"},
        BrokenCase{"end_marker_in_scan",
                   [](std::string bytes) {
                       // FF D9 is JPEG's end marker. It overwrites two bytes, so the file keeps
                       // its length and its real end marker, and the fault is scan data that stops
                       // too early. The lambda takes its argument by value because it edits it.
                       bytes.replace(bytes.size() / 2, 2, "\xff\xd9");
                       return bytes;
                   },
                   "Corrupt JPEG data: premature end of data segment"},
        BrokenCase{"no_end_marker", [](const std::string& good) { return good.substr(0, good.size() - 2); },
                   "Premature end of JPEG file"},
        BrokenCase{"cut_in_header", [](const std::string& good) { return good.substr(0, 30); },
                   "Premature end of JPEG file"}),
    [](const auto& row) { return std::string(row.param.name); });

// The message must carry both the path and the system's reason, so a reader can tell a missing
// file from a damaged one.
TEST(DecodeJpegFile, MissingFileNamesThePathAsGiven) {
    TempFolder dir{"vessa-media"};
    const auto path = dir / "vessa7.jpg";
    try {
        decode_jpeg_file(path);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + path.string() + "\": No such file or directory");
    }
}

// Guards against the decoder making the path absolute before reporting it. No such folder may
// exist in the directory the tests run from.
TEST(DecodeJpegFile, RelativePathIsReportedUnchanged) {
    try {
        decode_jpeg_file("no-such-folder-here/vessa7.jpg");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Unable to open file \"no-such-folder-here/vessa7.jpg\": No such file or directory");
    }
}

// On Linux a folder can be opened for reading and only the read fails. A decoder that ignored the
// failed read would see no bytes and report an empty file.
TEST(DecodeJpegFile, FolderIsNotTakenForAnEmptyFile) {
    TempFolder dir{"vessa-media"};
    std::filesystem::create_directory(dir / "album.jpg");
    try {
        decode_jpeg_file(dir / "album.jpg");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to open file \"" + (dir / "album.jpg").string() + "\": Is a directory");
    }
}

struct ExtensionCase {
    const char* file_name;
    const char* error; // nullptr: the picture loads
};

void PrintTo(const ExtensionCase& c, std::ostream* out) {
    *out << c.file_name;
}

class ChoosesReaderByExtension : public ::testing::TestWithParam<ExtensionCase> {};

// Case is ignored when choosing the reader, but the message repeats the extension as written, so
// "a.GIF" gives ".GIF".
TEST_P(ChoosesReaderByExtension, IgnoringCase) {
    const ExtensionCase& c = GetParam();
    TempFolder dir{"vessa-media"};
    const auto path = dir / c.file_name;
    // Every file holds a valid JPEG, so only the name decides.
    test::write_jpeg(path, JpegKind::Baseline, 8, 8, [](int, int) { return Pixel{10, 20, 30}; });
    if (c.error == nullptr) {
        EXPECT_EQ(load_picture_file(path).width, 8);
        return;
    }
    try {
        load_picture_file(path);
        FAIL() << "no error for " << c.file_name;
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), c.error);
    }
}

// Only the last extension counts: "a.jpg.bak" is refused as ".bak", and a name without a dot
// reports an empty one. The rows get numbered test names, since the dots in the file names are not
// allowed there.
INSTANTIATE_TEST_SUITE_P(Names, ChoosesReaderByExtension,
                         ::testing::Values(ExtensionCase{"a.jpg", nullptr}, ExtensionCase{"a.JPG", nullptr},
                                           ExtensionCase{"a.jpeg", nullptr}, ExtensionCase{"a.JpEg", nullptr},
                                           ExtensionCase{"a.png", "Unknown picture format \".png\""},
                                           ExtensionCase{"a.GIF", "Unknown picture format \".GIF\""},
                                           ExtensionCase{"a.jpg.bak", "Unknown picture format \".bak\""},
                                           ExtensionCase{"a.jp", "Unknown picture format \".jp\""},
                                           ExtensionCase{"vessa", "Unknown picture format \"\""}));

// The extension only selects the reader; the content is still checked, so a PNG under a JPEG name
// gets the decoder's message and not the one for unknown formats.
TEST(LoadPictureFile, JpegNamedFileStillReportsDecoderFaults) {
    TempFolder dir{"vessa-media"};
    test::write_bytes(dir / "fake.JPEG", png_bytes);
    try {
        load_picture_file(dir / "fake.JPEG");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Not a JPEG file: starts with 0x89 0x50");
    }
}

// Pictures built into the program go through the same decoder, faults included.
TEST(DecodeJpegBytes, SameResultAndFaultsAsAFile) {
    TempFolder dir{"vessa-media"};
    const auto path = dir / "picture.jpg";
    // The factors keep the gradients within a byte: 39 * 6 = 234 across and 29 * 8 = 232 down.
    test::write_jpeg(path, JpegKind::Baseline, 40, 30, [](int x, int y) {
        return Pixel{static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 8), 90};
    });
    const std::string bytes = test::read_bytes(path);
    // The span only points into the string, so the string must outlive the decode call.
    const auto span_of = [](const std::string& text) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    const DecodedImage from_memory = decode_jpeg_bytes(span_of(bytes));
    const DecodedImage from_file = decode_jpeg_file(path);
    EXPECT_EQ(from_memory.width, 40);
    EXPECT_EQ(from_memory.height, 30);
    // Exact equality is right here despite the lossy format, because both calls decode the same
    // bytes.
    EXPECT_EQ(from_memory.rgb, from_file.rgb);

    const std::string truncated = bytes.substr(0, bytes.size() / 2);
    EXPECT_THROW(
        {
            try {
                decode_jpeg_bytes(span_of(truncated));
            } catch (const Error& failure) {
                EXPECT_STREQ(failure.what(), "Premature end of JPEG file");
                // Rethrown so that EXPECT_THROW still sees the Error after its text has been
                // checked; swallowing it would fail the test.
                throw;
            }
        },
        Error);
    // An empty span must raise an Error too, not return an empty picture.
    EXPECT_THROW(decode_jpeg_bytes({}), Error);
}

} // namespace
} // namespace vessa
