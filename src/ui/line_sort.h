#pragma once

#include <QLocale>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vessa::ui {

/// Returns the indices of the UTF-8 lines in the order of the locale's collation with case ignored, as a QCollator
/// set to that locale and to ignore case compares them, keeping only the first, in the given order, of lines that
/// compare equal. The keys of each linesPerPart lines are made and sorted on a thread of their own.
std::vector<std::uint32_t> sortedUniqueOrder(std::span<const std::string_view> lines, const QLocale& locale,
                                             std::size_t linesPerPart = 50'000);

} // namespace vessa::ui
