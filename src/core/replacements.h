#pragma once

#include "text_file.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vessa {

/// The replacement pairs: raw lines and their left and right sides, one entry of each per line.
struct Replacements {
    std::vector<std::string> lines;
    std::vector<std::string> left;
    std::vector<std::string> right;
};

/// Splits a replacement line at its first " = "; a line without one gives an empty left side.
std::pair<std::string, std::string> split_replacement(std::string_view line);

/// Builds the pairs from the lines of a replacement file, in file order.
Replacements make_replacements(std::vector<std::string> lines);

/// How much the pairs may add to one input before a turn fails: 16 MiB, far beyond anything typed.
inline constexpr std::size_t kMaxReplacementGrowth = std::size_t{16} << 20;

/// Applies every pair to text in file order, each replacing all of its left side; throws Error, naming the pair, once
/// the pairs have added more than max_growth bytes.
void apply_replacements(std::string& text, const Replacements& pairs, std::size_t max_growth = kMaxReplacementGrowth);

} // namespace vessa
