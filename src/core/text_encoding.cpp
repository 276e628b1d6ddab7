#include "text_encoding.h"

#include <cstdint>
#include <vector>

namespace vessa {

namespace {

constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";
constexpr std::string_view kBomUtf16LE = "\xFF\xFE";
constexpr std::string_view kBomUtf16BE = "\xFE\xFF";

} // namespace

TextFormat detect_format(std::string_view bytes) {
    if (bytes.starts_with(kBomUtf16LE)) {
        return {Encoding::Utf16LE, true};
    }
    if (bytes.starts_with(kBomUtf16BE)) {
        return {Encoding::Utf16BE, true};
    }
    if (bytes.starts_with(kBomUtf8)) {
        return {Encoding::Utf8, true};
    }
    return {Encoding::Utf8, false};
}

std::string_view byte_order_mark(TextFormat format) {
    if (!format.bom) {
        return {};
    }
    switch (format.encoding) {
    case Encoding::Utf16LE:
        return kBomUtf16LE;
    case Encoding::Utf16BE:
        return kBomUtf16BE;
    case Encoding::Utf8:
        break;
    }
    return kBomUtf8;
}

namespace {

char* put_utf8(char* out, std::uint32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Lone surrogates land here too, as three bytes, so that they survive the trip back to UTF-16.
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

constexpr bool is_high_surrogate(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool is_low_surrogate(std::uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Reads the code unit at b in the given byte order.
template <bool kBigEndian> std::uint32_t unit_at(const unsigned char* b) {
    return kBigEndian ? (std::uint32_t{b[0]} << 8 | b[1]) : (std::uint32_t{b[1]} << 8 | b[0]);
}

// A file with an odd number of bytes after the mark has one byte left over; it is read as if a zero byte followed
// it. That keeps the byte (nothing read is ever dropped) and a save writes it back as a whole code unit.
template <bool kBigEndian> std::string decode_utf16(std::string_view bytes) {
    std::vector<unsigned char> padded;
    if (bytes.size() % 2) {
        padded.assign(bytes.begin(), bytes.end());
        padded.push_back(0);
        bytes = std::string_view(reinterpret_cast<const char*>(padded.data()), padded.size());
    }
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = begin + bytes.size();

    // Sized exactly first: the text of a large memory file should not sit in a buffer half again its size. A pair
    // counts as two three-byte units here, two bytes more than its four.
    std::size_t size = 0;
    for (const auto* b = begin; b < end; b += 2) {
        const std::uint32_t u = unit_at<kBigEndian>(b);
        size += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (is_high_surrogate(u) && b + 2 < end && is_low_surrogate(unit_at<kBigEndian>(b + 2))) {
            size -= 2;
        }
    }
    std::string out;
    out.resize(size);
    char* w = out.data();
    for (const auto* b = begin; b < end; b += 2) {
        std::uint32_t u = unit_at<kBigEndian>(b);
        if (u < 0x80) {
            *w++ = static_cast<char>(u);
            continue;
        }
        if (is_high_surrogate(u) && b + 2 < end) {
            const std::uint32_t next = unit_at<kBigEndian>(b + 2);
            if (is_low_surrogate(next)) {
                u = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
                b += 2;
            }
        }
        w = put_utf8(w, u);
    }
    return out;
}

// Reads one sequence of generalized UTF-8 (surrogates allowed) at p. Returns its length, or 0 with `length` set to
// the maximal invalid prefix (at least one byte) that a single U+FFFD replaces.
std::size_t next_code_point(const unsigned char* p, const unsigned char* end, std::uint32_t& cp, std::size_t& length) {
    const unsigned c = p[0];
    if (c < 0x80) {
        cp = c;
        return length = 1;
    }
    std::size_t need;
    unsigned low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 3;
        cp = c & 0x0F;
        if (c == 0xE0) {
            low = 0xA0;
        }
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 4;
        cp = c & 0x07;
        if (c == 0xF0) {
            low = 0x90;
        } else if (c == 0xF4) {
            high = 0x8F;
        }
    } else {
        length = 1;
        return 0;
    }
    std::size_t i = 1;
    for (; i < need; ++i) {
        if (p + i >= end || p[i] < low || p[i] > high) {
            break;
        }
        cp = cp << 6 | (p[i] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    if (i < need) {
        length = i;
        return 0;
    }
    return length = need;
}

// Calls on_unit for each UTF-16 code unit of utf8; returns whether decoding those units gives utf8 back.
template <class OnUnit> bool for_each_utf16_unit(std::string_view utf8, OnUnit&& on_unit) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    bool exact = true;
    bool after_high = false;
    while (p < end) {
        if (*p < 0x80) {
            on_unit(*p++);
            after_high = false;
            continue;
        }
        std::uint32_t cp = 0;
        std::size_t length = 0;
        if (next_code_point(p, end, cp, length) == 0) {
            cp = 0xFFFD;
            exact = false;
        }
        // A high then a low surrogate written apart would be read back as one pair: not the same text.
        if (after_high && is_low_surrogate(cp)) {
            exact = false;
        }
        after_high = is_high_surrogate(cp);
        if (cp >= 0x10000) {
            on_unit(0xD800 + ((cp - 0x10000) >> 10));
            on_unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            on_unit(cp);
        }
        p += length;
    }
    return exact;
}

template <bool kBigEndian> void encode_utf16(std::string_view utf8, bool bom, std::string& out) {
    // No UTF-8 sequence gives more than two bytes of UTF-16 per byte it has.
    out.resize(2 + 2 * utf8.size());
    auto* w = reinterpret_cast<unsigned char*>(out.data());
    const auto put = [&w](std::uint32_t u) {
        *w++ = static_cast<unsigned char>(kBigEndian ? u >> 8 : u & 0xFF);
        *w++ = static_cast<unsigned char>(kBigEndian ? u & 0xFF : u >> 8);
    };
    if (bom) {
        put(0xFEFF);
    }
    for_each_utf16_unit(utf8, put);
    out.resize(static_cast<std::size_t>(w - reinterpret_cast<unsigned char*>(out.data())));
}

} // namespace

std::string decode_text(std::string_view bytes, TextFormat& format) {
    format = detect_format(bytes);
    const std::string_view body = bytes.substr(byte_order_mark(format).size());
    if (format.encoding == Encoding::Utf8) {
        return std::string(body);
    }
    return format.encoding == Encoding::Utf16BE ? decode_utf16<true>(body) : decode_utf16<false>(body);
}

std::string encode_text(std::string_view utf8, TextFormat format) {
    std::string out;
    if (format.encoding == Encoding::Utf8) {
        const std::string_view mark = byte_order_mark(format);
        out.reserve(mark.size() + utf8.size());
        out += mark;
        out += utf8;
        return out;
    }
    if (format.encoding == Encoding::Utf16BE) {
        encode_utf16<true>(utf8, format.bom, out);
    } else {
        encode_utf16<false>(utf8, format.bom, out);
    }
    return out;
}

bool round_trips(std::string_view utf8, TextFormat format) {
    if (format.encoding == Encoding::Utf8) {
        return format.bom || detect_format(utf8) == TextFormat{};
    }
    // Without a mark, UTF-16 bytes would be read back as UTF-8.
    return format.bom && for_each_utf16_unit(utf8, [](std::uint32_t) {});
}

} // namespace vessa
