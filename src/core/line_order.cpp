#include "line_order.h"

#include "page_allocator.h"

#include <algorithm>
#include <cassert>
#include <thread>

namespace vessa {

namespace {

constexpr std::size_t kHeadSize = LineCollation::kHeadSize;

bool is_ascii(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A line in the sort: the first bytes of its key, padded with zero bytes, and the key's size. Size 0 marks the empty
// line, and only it: the empty line comes before every other, while a collation's keys may make it equal to a line
// of characters that collation ignores (control characters, a zero-width space), and a sort would drop one of the
// two.
struct Entry {
    std::uint64_t head[2];
    std::uint32_t size;
    std::uint32_t index : 31; // a text area holds fewer than 2^31 characters, so fewer lines
    std::uint32_t ascii : 1;  // the line is plain ASCII
};

void write_entries(std::span<const std::string_view> lines, std::size_t begin, std::size_t end,
                   LineCollation& collation, LargeVector<Entry>& entries) {
    std::uint8_t bytes[kHeadSize];
    for (std::size_t i = begin; i < end; ++i) {
        const bool ascii = is_ascii(lines[i]);
        const std::size_t size = lines[i].empty() ? 0 : collation.key_head(lines[i], ascii, bytes);
        assert(lines[i].empty() || size > 0);
        Entry& entry = entries[i];
        for (std::size_t half = 0; half < 2; ++half) {
            std::uint64_t head = 0;
            for (std::size_t b = 8 * half; b < 8 * half + 8; ++b) {
                head = head << 8 | (b < size ? bytes[b] : 0u);
            }
            entry.head[half] = head;
        }
        entry.size = static_cast<std::uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
        entry.index = static_cast<std::uint32_t>(i) & 0x7FFF'FFFFu;
        entry.ascii = ascii ? 1 : 0;
    }
}

// Orders entries as their lines' keys compare, and lines that compare equal by their place in the file.
class EntryOrder {
public:
    EntryOrder(std::span<const std::string_view> lines, LineCollation& collation)
        : lines_(lines), collation_(&collation) {}

    // Returns <0, 0 or >0 as the keys of the lines of a and b compare byte by byte: keys compare as their collation
    // compares the lines, so no whole key needs to be kept for each line.
    int compare(const Entry& a, const Entry& b) const {
        if (a.head[0] != b.head[0]) {
            return a.head[0] < b.head[0] ? -1 : 1;
        }
        if (a.head[1] != b.head[1]) {
            return a.head[1] < b.head[1] ? -1 : 1;
        }
        if (a.size == 0 || b.size == 0 || (a.size <= kHeadSize && b.size <= kHeadSize)) {
            return a.size == b.size ? 0 : a.size < b.size ? -1 : 1;
        }
        return collation_->compare(lines_[a.index], a.ascii, lines_[b.index], b.ascii);
    }

    bool operator()(const Entry& a, const Entry& b) const {
        const int order = compare(a, b);
        return order != 0 ? order < 0 : a.index < b.index;
    }

private:
    std::span<const std::string_view> lines_;
    LineCollation* collation_;
};

} // namespace

std::size_t sort_parts(std::size_t lines, std::size_t lines_per_part) {
    const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    return std::clamp<std::size_t>(lines / std::max<std::size_t>(lines_per_part, 1), 1, cores);
}

std::vector<std::uint32_t> sorted_unique_order(std::span<const std::string_view> lines,
                                               std::span<LineCollation* const> collations) {
    // Making the keys and sorting take most of the time; each part of the lines has both done on a core of its own.
    // Each part is sorted where its keys were made, and the sorted parts are merged: the order of two entries does
    // not depend on which collation compares them, and lines that compare equal keep their order in the file.
    const std::size_t parts = collations.size();
    const std::size_t part_size = (lines.size() + parts - 1) / parts;
    // In huge pages, as the lines are: a million entries in small fresh pages took longer to touch than to sort.
    LargeVector<Entry> entries(lines.size());
    std::vector<std::size_t> part_ends(parts);
    {
        std::vector<std::jthread> helpers;
        for (std::size_t part = 0; part < parts; ++part) {
            const std::size_t begin = std::min(lines.size(), part * part_size);
            const std::size_t end = std::min(lines.size(), begin + part_size);
            part_ends[part] = end;
            const auto work = [&, part, begin, end] {
                write_entries(lines, begin, end, *collations[part], entries);
                std::sort(entries.begin() + static_cast<std::ptrdiff_t>(begin),
                          entries.begin() + static_cast<std::ptrdiff_t>(end), EntryOrder(lines, *collations[part]));
            };
            if (part + 1 < parts) {
                helpers.emplace_back(work);
            } else {
                work();
            }
        }
    } // the helpers are joined here
    const EntryOrder order(lines, *collations.front());
    for (std::size_t part = 1; part < parts; ++part) {
        std::inplace_merge(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(part_ends[part - 1]),
                           entries.begin() + static_cast<std::ptrdiff_t>(part_ends[part]), order);
    }
    std::vector<std::uint32_t> kept;
    kept.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0 || order.compare(entries[i], entries[i - 1]) != 0) {
            kept.push_back(entries[i].index);
        }
    }
    return kept;
}

} // namespace vessa
