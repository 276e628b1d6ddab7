#pragma once

#include "page_allocator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
        if (wide_) {
            resize_zeroed(wide_counts_, lines);
        } else {
            resize_zeroed(narrow_, lines);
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
    /// Calls visit(line, count) for each line from first on whose count is not zero, in order.
    template <class Visit> void for_each_counted(std::size_t first, Visit&& visit) const {
        if (wide_) {
            for (std::size_t i = first; i < wide_counts_.size(); ++i) {
                if (wide_counts_[i] != 0) {
                    visit(i, wide_counts_[i]);
                }
            }
            return;
        }
        const std::size_t size = narrow_.size();
        std::size_t i = first;
        for (; i < size && i % 8 != 0; ++i) {
            if (narrow_[i] != 0) {
                visit(i, std::uint32_t{narrow_[i]});
            }
        }
        // Most lines hold none of the words: eight of them at a time are skipped.
        for (; i + 8 <= size; i += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, narrow_.data() + i, 8);
            if (eight == 0) {
                continue;
            }
            for (std::size_t j = i; j < i + 8; ++j) {
                if (narrow_[j] != 0) {
                    visit(j, std::uint32_t{narrow_[j]});
                }
            }
        }
        for (; i < size; ++i) {
            if (narrow_[i] != 0) {
                visit(i, std::uint32_t{narrow_[i]});
            }
        }
    }

private:
    template <class Vector> static void resize_zeroed(Vector& counts, std::size_t lines) {
        if (counts.size() != lines) {
            counts.assign(lines, 0);
        }
    }

    bool wide_ = false;
    LargeVector<std::uint8_t> narrow_;
    LargeVector<std::uint32_t> wide_counts_;
};

} // namespace vessa
