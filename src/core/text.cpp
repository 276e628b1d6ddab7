/*
 * Rewrites byte strings in place or as copies, keeping no state between calls. Removal and space
 * halving both run through the same single replacement pass, while capitalising relies on ICU for
 * one code point.
 */
#include "text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstring>

namespace vessa {

void lower_ascii(std::string& text) {
    for (char& c : text) {
        c = ascii_lower(c);
    }
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_trimmed_byte(text[begin])) {
        ++begin;
    }
    // If every byte was cut above, begin equals end and this loop is skipped, giving an empty
    // view.
    while (end > begin && is_trimmed_byte(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // An empty pattern matches without advancing, so the loop below would never end.
    if (from.empty()) {
        return;
    }
    std::size_t pos = text.find(from);
    if (pos == std::string::npos) {
        return;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    while (pos != std::string::npos) {
        out.append(text, done, pos - done);
        out.append(to);
        // Resuming past the whole match prevents overlaps: "aaa" with "aa" replaced by "b" gives
        // "ba".
        done = pos + from.size();
        pos = text.find(from, done);
    }
    out.append(text, done, std::string::npos);
    text = std::move(out);
}

std::string remove_all(std::string_view text, std::string_view cut) {
    std::string out(text);
    replace_all(out, cut, {});
    return out;
}

void halve_space_runs(std::string& text) {
    replace_all(text, "  ", " ");
}

std::string upper_first(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    // Four bytes hold the longest UTF-8 sequence.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(utf8.size(), 4));
    std::int32_t consumed = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, consumed, length, c);
    if (c < 0) {
        return std::string(utf8); // not a code point: nothing to capitalise
    }
    // This mapping is one code point to one, so "ß" stays unchanged rather than becoming "SS".
    const UChar32 upper = u_toupper(c);
    if (upper == c) {
        return std::string(utf8);
    }
    std::uint8_t encoded[U8_MAX_LENGTH];
    std::int32_t written = 0;
    UBool failed = false;
    U8_APPEND(encoded, written, U8_MAX_LENGTH, upper, failed);
    if (failed) {
        return std::string(utf8);
    }
    std::string out(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
    // The upper-case form can differ in length ("ı" has two bytes, "I" one), so the rest starts at
    // consumed, not written.
    out.append(utf8.substr(static_cast<std::size_t>(consumed)));
    return out;
}

} // namespace vessa
