/*
 * Writes broken files under picture names into a temporary folder and feeds each to
 * load_picture_file. The damaged JPEGs are cut from one good file that the test encodes first. An
 * entry passes when the error text matches exactly and the bytes on disk are unchanged afterwards.
 */
#include "core/error.h"
#include "jpeg_writer.h"
#include "media/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Wrong files behind a picture name, as a user or a broken copy leaves them: each is refused with the decoder's
// message, by the entry the windows use, and the file itself is left as it was.
namespace vessa {
namespace {

using test::JpegKind;
using test::Pixel;
using test::TempFolder;

// A 1 x 1 PNG.
const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                              0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xc9, 0xfe, 0x92,
                              0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The noisy pattern keeps the good file long, so that half of it still ends inside the compressed
// data. v is at most 250, so 255 - v stays within a byte.
TEST(BadPictures, AreRefusedWithTheDecodersMessageAndLeftAlone) {
    TempFolder dir{"vessa-media"};
    test::write_jpeg(dir / "good.jpg", JpegKind::Baseline, 64, 64, [](int x, int y) {
        const auto v = static_cast<std::uint8_t>((x * 37 + y * 91 + x * y * 13) % 251);
        return Pixel{v, static_cast<std::uint8_t>(255 - v), v};
    });
    const std::string good = test::read_bytes(dir / "good.jpg");
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // The PNG entries pass sizeof because the array contains zero bytes, at which a plain C string
    // would end. Two bytes of the good file are just the JPEG start marker: the check of the first
    // bytes passes and the data then runs out. Thirty bytes stop inside the header, since one
    // quantization table alone takes 64. In "GIF89a" the reported bytes 0x47 0x49 are 'G' and 'I'.
    const Case cases[] = {
        {"vessa3.jpg", std::string(reinterpret_cast<const char*>(kPng), sizeof kPng),
         "Not a JPEG file: starts with 0x89 0x50"},
        {"vessa4.JPG", std::string(reinterpret_cast<const char*>(kPng), sizeof kPng),
         "Not a JPEG file: starts with 0x89 0x50"},
        {"vessa5.jpg", good.substr(0, good.size() / 2), "Premature end of JPEG file"},
        {"vessa6.jpg", good.substr(0, 2), "Premature end of JPEG file"},
        {"vessa7.jpeg", good.substr(0, 30), "Premature end of JPEG file"},
        {"vessa8.jpg", "", "Empty input file"},
        {"vessa9.jpg", "GIF89a", "Not a JPEG file: starts with 0x47 0x49"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_bytes(dir / c.name, c.bytes);
        try {
            load_picture_file(dir / c.name);
            // ADD_FAILURE does not leave the test, so the remaining entries still run.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(test::read_bytes(dir / c.name), c.bytes);
    }
}

} // namespace
} // namespace vessa
