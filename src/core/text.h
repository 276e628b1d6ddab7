#pragma once

#include <string>
#include <string_view>

// Byte-wise text helpers. Locale-free on purpose: lower-casing must touch only A-Z, whatever the user's locale.
namespace vessa {

/// Reports whether c is one of the bytes 0x00-0x20 that trim() cuts: spaces, tabs, line breaks and controls.
constexpr bool is_trimmed_byte(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}
/// Returns c lower-cased if it is one of A-Z, else c unchanged.
constexpr char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Lower-cases the ASCII letters A-Z in place and leaves every other byte alone.
void lower_ascii(std::string& text);

/// Returns text without the bytes 0x00-0x20 at both ends.
std::string_view trim(std::string_view text);

/// Reports whether needle occurs in text; an empty needle never occurs.
inline bool contains(std::string_view text, std::string_view needle) {
    return !needle.empty() && text.find(needle) != std::string_view::npos;
}

/// Replaces every occurrence of from by to, left to right, without overlaps or rescans; empty from changes nothing.
void replace_all(std::string& text, std::string_view from, std::string_view to);

/// Returns text with every occurrence of cut removed (left to right, no rescan); empty cut removes nothing.
std::string remove_all(std::string_view text, std::string_view cut);

/// Replaces each "  " by " " in one pass, so a run of n spaces becomes ceil(n / 2).
void halve_space_runs(std::string& text);

/// Upper-cases the first code point of UTF-8 text by Unicode rules; invalid leading bytes stay as they are.
std::string upper_first(std::string_view utf8);

} // namespace vessa
