#include "utf16_offsets.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace vessa::ui {

namespace {

// The lowest set bit of a Fenwick index: how many rows its node sums.
std::size_t lowBit(std::size_t index) {
    return index & (~index + 1);
}

} // namespace

std::size_t utf16Length(std::string_view utf8) {
    // Every byte that begins a character is one unit, and a four-byte lead one more; a plain loop the compiler
    // turns into vector code.
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        units += static_cast<std::size_t>((byte & 0xC0) != 0x80) + static_cast<std::size_t>(byte >= 0xF0);
    }
    return units;
}

std::size_t utf8Column(std::string_view utf8, std::size_t units) {
    std::size_t counted = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        counted += byte >= 0xF0 ? 2 : 1;
        if (counted > units) {
            return i;
        }
    }
    return utf8.size();
}

void Utf16Offsets::assign(std::span<const std::string_view> rows) {
    assign(rows, utf16Length);
}

void Utf16Offsets::assign(std::span<const std::string_view> rows,
                          const std::function<std::size_t(std::string_view)>& unitsOf) {
    lengths_.resize(rows.size());
    std::transform(rows.begin(), rows.end(), lengths_.begin(),
                   [&unitsOf](std::string_view row) { return static_cast<std::uint32_t>(unitsOf(row) + 1); });
    // The usual linear making of a Fenwick tree: each node passes its sum on to its parent.
    tree_.assign(lengths_.size() + 1, 0);
    for (std::size_t i = 1; i < tree_.size(); ++i) {
        tree_[i] += lengths_[i - 1];
        if (const std::size_t parent = i + lowBit(i); parent < tree_.size()) {
            tree_[parent] += tree_[i];
        }
    }
}

void Utf16Offsets::replace(std::size_t first, std::size_t removed, std::span<const std::string_view> added) {
    if (added.size() == removed) {
        for (std::size_t k = 0; k < added.size(); ++k) {
            const auto length = static_cast<std::uint32_t>(utf16Length(added[k]) + 1);
            add(first + k, std::uint64_t{length} - lengths_[first + k]); // unsigned wrap-around subtracts
            lengths_[first + k] = length;
        }
        return;
    }
    const auto at = lengths_.begin() + static_cast<std::ptrdiff_t>(first);
    lengths_.erase(at, at + static_cast<std::ptrdiff_t>(removed));
    std::vector<std::uint32_t> put(added.size());
    std::transform(added.begin(), added.end(), put.begin(),
                   [](std::string_view row) { return static_cast<std::uint32_t>(utf16Length(row) + 1); });
    lengths_.insert(lengths_.begin() + static_cast<std::ptrdiff_t>(first), put.begin(), put.end());
    rebuildFrom(first);
}

std::uint64_t Utf16Offsets::prefix(std::size_t rows) const {
    std::uint64_t sum = 0;
    for (std::size_t i = rows; i > 0; i -= lowBit(i)) {
        sum += tree_[i];
    }
    return sum;
}

void Utf16Offsets::add(std::size_t row, std::uint64_t delta) {
    for (std::size_t i = row + 1; i < tree_.size(); i += lowBit(i)) {
        tree_[i] += delta;
    }
}

std::size_t Utf16Offsets::rowAt(std::uint64_t offset) const {
    const std::size_t n = lengths_.size();
    std::size_t rows = 0; // rows wholly before offset
    std::uint64_t left = offset;
    for (std::size_t step = std::bit_floor(n); step > 0; step >>= 1) {
        if (rows + step <= n && tree_[rows + step] <= left) {
            rows += step;
            left -= tree_[rows];
        }
    }
    return std::min(rows, n == 0 ? 0 : n - 1);
}

void Utf16Offsets::rebuildFrom(std::size_t first) {
    const std::size_t n = lengths_.size();
    tree_.resize(n + 1);
    // Node i sums the rows after i - lowBit(i) up to i: the difference of two sums from the start. Those from first
    // on are counted here; the few nodes reaching back before first take theirs from the nodes left as they were.
    LargeVector<std::uint64_t> sums(n - first + 1);
    sums[0] = prefix(first);
    for (std::size_t i = first; i < n; ++i) {
        sums[i - first + 1] = sums[i - first] + lengths_[i];
    }
    for (std::size_t i = first + 1; i <= n; ++i) {
        const std::size_t low = i - lowBit(i);
        tree_[i] = sums[i - first] - (low >= first ? sums[low - first] : prefix(low));
    }
}

} // namespace vessa::ui
