#pragma once

#include <string>
#include <string_view>

// How the bytes of a knowledge file stand for text: its byte-order mark, UTF-8 or UTF-16 either way round.
namespace vessa {

/// The character encodings a knowledge file may be stored in.
enum class Encoding { Utf8, Utf16LE, Utf16BE };

/// How a file was stored, so a save can write it back the same way.
struct TextFormat {
    Encoding encoding = Encoding::Utf8;
    bool bom = false;
    friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

/// Returns the format that the byte-order mark at the start of bytes tells; UTF-8 without a mark when there is none.
TextFormat detect_format(std::string_view bytes);

/// Returns the byte-order mark that a file of the given format starts with; empty when the format has none.
std::string_view byte_order_mark(TextFormat format);

/// Decodes file bytes by their byte-order mark into UTF-8 text and reports the format found.
std::string decode_text(std::string_view bytes, TextFormat& format);

/// Encodes UTF-8 text into bytes of the given format, byte-order mark included when the format has one.
std::string encode_text(std::string_view utf8, TextFormat format);

/// Reports whether decode_text gives utf8 and format back from encode_text(utf8, format), i.e. a save loses nothing.
bool round_trips(std::string_view utf8, TextFormat format);

} // namespace vessa
