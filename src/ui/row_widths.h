#pragma once

#include "core/page_allocator.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vessa::ui {

/// The widths of the rows a text area has laid out, kept through every change of its rows, so that the width its
/// horizontal scroll bar spans is that of the widest row still in the text: deleting or shortening the widest row
/// narrows it. A row changed or put in is not measured until it is laid out again. Four bytes a row, and a count of
/// rows for each width seen; nothing is ever scanned row by row but the rows a change takes out.
class RowWidths {
public:
    /// Forgets every width, for a text of `rows` rows none of which is laid out yet.
    void reset(std::size_t rows);
    /// Records the width of a row just laid out, in place of what it had.
    void measured(std::size_t row, int width);
    /// Follows a change that replaced rows [row, row + removed] by rows [row, row + inserted], none of them measured:
    /// removed and inserted are the line breaks the change took out and put in.
    void replaced(std::size_t row, std::size_t removed, std::size_t inserted);
    /// Returns the widest width measured of a row still in the text, or 0 when none is.
    int widest() const { return counts_.empty() ? 0 : counts_.back().first; }

private:
    void forget(std::uint32_t stored);

    // Per row: its width plus one, or 0 while it is not measured.
    LargeVector<std::uint32_t> widths_;
    // How many rows have each width measured, by width, narrowest first; a few hundred entries at most in practice.
    std::vector<std::pair<int, std::size_t>> counts_;
};

} // namespace vessa::ui
