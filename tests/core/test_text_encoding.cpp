#include "core/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace vessa;
using namespace std::string_literals;

namespace {

constexpr TextFormat kUtf8{Encoding::Utf8, false};
constexpr TextFormat kUtf8Bom{Encoding::Utf8, true};
constexpr TextFormat kUtf16LE{Encoding::Utf16LE, true};
constexpr TextFormat kUtf16BE{Encoding::Utf16BE, true};

TEST(ByteOrderMark, IsWhatDetectFormatReadsBack) {
    for (const TextFormat format : {kUtf8Bom, kUtf16LE, kUtf16BE}) {
        EXPECT_FALSE(byte_order_mark(format).empty());
        EXPECT_EQ(detect_format(byte_order_mark(format)), format);
        EXPECT_EQ(byte_order_mark(TextFormat{format.encoding, false}), "");
    }
    EXPECT_EQ(detect_format("no mark"), kUtf8);
}

TEST(DecodeText, MarkDecidesEncodingAndIsDropped) {
    struct Case {
        std::string bytes;
        TextFormat format;
        std::string text;
    };
    const Case cases[] = {
        {"", kUtf8, ""},
        {"plain \xC3\xA9", kUtf8, "plain \xC3\xA9"},
        {"\xEF\xBB\xBF", kUtf8Bom, ""},
        {"\xEF\xBB\xBFhi", kUtf8Bom, "hi"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFhi", kUtf8Bom, "\xEF\xBB\xBFhi"}, // only the first mark is a mark
        {"\xEF\xBB", kUtf8, "\xEF\xBB"},                            // half a mark is text
        {"\xFF\xFEh\0i\0"s, kUtf16LE, "hi"},
        {"\xFE\xFF\0h\0i"s, kUtf16BE, "hi"},
        // FF FE wins over a UTF-32 reading: two zero bytes are one U+0000.
        {"\xFF\xFE\0\0"s, kUtf16LE, "\0"s},
        {"\xFF\xFE\xE9\0\xAC\x20"s, kUtf16LE, "\xC3\xA9\xE2\x82\xAC"},
        {"\xFF\xFE\x3D\xD8\x00\xDE"s, kUtf16LE, "\xF0\x9F\x98\x80"}, // a surrogate pair is one code point
        {"\xFE\xFF\xD8\x3D\xDE\x00"s, kUtf16BE, "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        TextFormat format{Encoding::Utf16BE, false};
        EXPECT_EQ(decode_text(c.bytes, format), c.text);
        EXPECT_EQ(format, c.format);
    }
}

TEST(DecodeText, KeepsInvalidUtf8ByteForByte) {
    const std::string bytes = "a\xFF\xC0\x80\xED\xA0\x80\xE2\x82z\x80";
    TextFormat format;
    EXPECT_EQ(decode_text(bytes, format), bytes);
    EXPECT_EQ(format, kUtf8);
}

TEST(DecodeText, LoneSurrogatesBecomeThreeByteSequencesThatEncodeBack) {
    struct Case {
        std::string units; // little-endian, without mark
        std::string text;
    };
    const Case cases[] = {
        {"\x00\xD8"s, "\xED\xA0\x80"},                     // high at the end
        {"\x00\xDCx\0"s, "\xED\xB0\x80x"},                 // low without a high
        {"\x00\xD8x\0"s, "\xED\xA0\x80x"},                 // high followed by no low
        {"\x00\xDC\x00\xD8"s, "\xED\xB0\x80\xED\xA0\x80"}, // low then high is no pair
        {"\x00\xD8\x00\xD8\x00\xDC"s, "\xED\xA0\x80\xF0\x90\x80\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        const std::string bytes = "\xFF\xFE" + c.units;
        TextFormat format;
        const std::string text = decode_text(bytes, format);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(encode_text(text, format), bytes);
        EXPECT_TRUE(round_trips(text, format));
    }
}

// An odd byte at the end is read as the low (LE) or high (BE) half of a unit whose other half is zero.
TEST(DecodeText, OddTrailingByteIsKeptAsAWholeUnit) {
    TextFormat format;
    EXPECT_EQ(decode_text("\xFF\xFEh\0i"s, format), "hi");
    EXPECT_EQ(format, kUtf16LE);
    EXPECT_EQ(encode_text("hi", format), "\xFF\xFEh\0i\0"s);

    EXPECT_EQ(decode_text("\xFE\xFF\0h\x4E"s, format), "h\xE4\xB8\x80"); // 4E 00 is U+4E00
    EXPECT_EQ(format, kUtf16BE);
    EXPECT_EQ(decode_text("\xFF\xFE\xFF", format), "\xC3\xBF");
    // A lone byte that completes a surrogate pair still pairs up.
    EXPECT_EQ(decode_text("\xFE\xFF\xD8\x3D\xDE", format), "\xF0\x9F\x98\x80");
}

TEST(EncodeText, WritesMarkOnlyWhenTheFormatHasOne) {
    EXPECT_EQ(encode_text("h\xC3\xA9", kUtf8), "h\xC3\xA9");
    EXPECT_EQ(encode_text("h\xC3\xA9", kUtf8Bom), "\xEF\xBB\xBFh\xC3\xA9");
    EXPECT_EQ(encode_text("", kUtf8Bom), "\xEF\xBB\xBF");
    EXPECT_EQ(encode_text("h\xC3\xA9", kUtf16LE), "\xFF\xFEh\0\xE9\0"s);
    EXPECT_EQ(encode_text("h\xC3\xA9", kUtf16BE), "\xFE\xFF\0h\0\xE9"s);
    EXPECT_EQ(encode_text("h", TextFormat{Encoding::Utf16LE, false}), "h\0"s);
    EXPECT_EQ(encode_text("\xF0\x9F\x98\x80", kUtf16BE), "\xFE\xFF\xD8\x3D\xDE\x00"s);
}

TEST(EncodeText, InvalidUtf8BecomesOneReplacementPerMaximalBadPiece) {
    struct Case {
        std::string utf8;
        std::u16string units;
    };
    const Case cases[] = {
        {"\xFF", u"\uFFFD"},
        {"a\x80z", u"a\uFFFDz"},
        {"\xE2\x82", u"\uFFFD"},       // truncated sequence: one replacement
        {"\xE2\x82z", u"\uFFFDz"},     // interrupted sequence keeps the interrupting byte
        {"\xC0\x80", u"\uFFFD\uFFFD"}, // overlong lead is never valid
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"\xF0\x9F\x98", u"\uFFFD"},
        // Surrogates written on their own are the generalized form and pass through, even side by side.
        {"\xED\xA0\x80\xED\xB0\x80", u"\xD800\xDC00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.utf8));
        std::string expected = "\xFF\xFE";
        for (char16_t u : c.units) {
            expected += static_cast<char>(u & 0xFF);
            expected += static_cast<char>(u >> 8);
        }
        EXPECT_EQ(encode_text(c.utf8, kUtf16LE), expected);
    }
}

TEST(RoundTrips, AgreesWithDecodingTheEncodedText) {
    const std::string texts[] = {
        "",
        "plain\r\n",
        "\xEF\xBB\xBFstarts with a mark",
        "\xFF\xFEstarts like UTF-16",
        "\xFE\xFFstarts like UTF-16",
        "bad \xFF byte",
        "\xED\xA0\x80 lone surrogate",
        "\xED\xA0\x80\xED\xB0\x80 split pair",
        "\xED\xA0\x80x\xED\xB0\x80",
        "\xF0\x9F\x98\x80 pair",
        "nul \0 inside"s,
    };
    const TextFormat formats[] = {kUtf8, kUtf8Bom, kUtf16LE, kUtf16BE, TextFormat{Encoding::Utf16BE, false}};
    for (const auto& text : texts) {
        for (const auto format : formats) {
            SCOPED_TRACE(::testing::PrintToString(text) + " as " + std::to_string(int(format.encoding)) +
                         (format.bom ? " with mark" : ""));
            TextFormat read_as;
            const bool same = decode_text(encode_text(text, format), read_as) == text && read_as == format;
            EXPECT_EQ(round_trips(text, format), same);
        }
    }
}

} // namespace
