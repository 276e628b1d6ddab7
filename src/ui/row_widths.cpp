/*
 * Keeps a stored width per row and a sorted tally of widths in step, so the widest row is simply
 * the last tally entry. A row's old value goes through forget() before a new one is written;
 * without that, the tally would keep widths no row has any more.
 */
#include "row_widths.h"

#include <algorithm>

namespace vessa::ui {

namespace {

bool narrower(const std::pair<int, std::size_t>& count, int width) {
    return count.first < width;
}

} // namespace

void RowWidths::reset(std::size_t rows) {
    widths_.assign(rows, 0);
    counts_.clear();
}

void RowWidths::measured(std::size_t row, int width) {
    if (row >= widths_.size()) {
        return;
    }
    // A negative width counts as 0, and the added one keeps a measured 0 apart from "not
    // measured": width 0 is stored as 1, width 120 as 121.
    const auto stored = static_cast<std::uint32_t>(std::max(width, 0)) + 1;
    if (widths_[row] == stored) {
        return;
    }
    forget(widths_[row]);
    widths_[row] = stored;
    const int kept = static_cast<int>(stored - 1);
    const auto at = std::lower_bound(counts_.begin(), counts_.end(), kept, narrower);
    if (at != counts_.end() && at->first == kept) {
        ++at->second;
    } else {
        counts_.insert(at, {kept, 1});
    }
}

void RowWidths::replaced(std::size_t row, std::size_t removed, std::size_t inserted) {
    if (row + removed >= widths_.size()) {
        return;
    }
    const auto first = widths_.begin() + static_cast<std::ptrdiff_t>(row);
    // Removing n breaks touches n + 1 rows: row 4 with removed 2 covers rows 4 to 6, and with
    // inserted 0 two of them are erased.
    const auto past = first + static_cast<std::ptrdiff_t>(removed + 1);
    std::for_each(first, past, [this](std::uint32_t& stored) {
        forget(stored);
        stored = 0;
    });
    // The rows left are all unmeasured, so it does not matter which of them go or where the new ones come.
    if (inserted > removed) {
        widths_.insert(past, inserted - removed, 0);
    } else {
        widths_.erase(past - static_cast<std::ptrdiff_t>(removed - inserted), past);
    }
}

void RowWidths::forget(std::uint32_t stored) {
    if (stored == 0) {
        return;
    }
    const int width = static_cast<int>(stored - 1);
    const auto at = std::lower_bound(counts_.begin(), counts_.end(), width, narrower);
    if (at != counts_.end() && at->first == width && --at->second == 0) {
        counts_.erase(at);
    }
}

} // namespace vessa::ui
