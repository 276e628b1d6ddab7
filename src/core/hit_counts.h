#pragma once

#include "page_allocator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vessa {

/// How many of the input's words each line holds, all zero between turns: one byte a line, or four for an input of
/// more than 255 words, whose counts could overflow a byte. At ten million lines the three bytes saved are 30 MB.
class HitCounts {
public:
    /// Makes the counts of lines lines all zero, wide enough for any count up to most.
    void reset(std::size_t lines, std::uint64_t most) {
        const bool wide = most > UINT8_MAX;
        if (wide != wide_) {
            narrow_ = LargeVector<std::uint8_t>();
            wide_counts_ = LargeVector<std::uint32_t>();
            wide_ = wide;
        }
        // The counts are all zero between turns, so only new ones need zeroing.
        if (wide_) {
            resize_with_room(wide_counts_, lines, 16384);
        } else {
            resize_with_room(narrow_, lines, 16384);
        }
    }
    /// Returns the count of line i.
    std::uint32_t operator[](std::size_t i) const { return wide_ ? wide_counts_[i] : narrow_[i]; }
    /// Adds n to the count of line i and returns the sum.
    std::uint32_t add(std::size_t i, std::uint32_t n) {
        return wide_ ? wide_counts_[i] += n : narrow_[i] = static_cast<std::uint8_t>(narrow_[i] + n);
    }
    /// Sets the count of line i back to zero.
    void clear(std::size_t i) {
        if (wide_) {
            wide_counts_[i] = 0;
        } else {
            narrow_[i] = 0;
        }
    }
    /// Sets every count back to zero.
    void clear_all() {
        std::fill(narrow_.begin(), narrow_.end(), 0);
        std::fill(wide_counts_.begin(), wide_counts_.end(), 0);
    }

private:
    bool wide_ = false;
    LargeVector<std::uint8_t> narrow_;
    LargeVector<std::uint32_t> wide_counts_;
};

} // namespace vessa
