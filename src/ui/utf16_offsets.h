#pragma once

#include "core/page_allocator.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace vessa::ui {

/// Returns how many UTF-16 units the UTF-8 text makes (a character past U+FFFF takes two).
std::size_t utf16Length(std::string_view utf8);
/// Returns the byte of the UTF-8 text at which its first `units` UTF-16 units end; a place inside a character past
/// U+FFFF gives that character's start, and one past the end gives the end.
std::size_t utf8Column(std::string_view utf8, std::size_t units);

/// Where each row of a text, rows joined by LF, starts in UTF-16 units, as screen readers count. It follows changes
/// of a few rows in time that grows with the logarithm of the rows, and a change of the number of rows with a pass
/// over the sums after it, never with a new count of the text: a memory of a million lines stays quick to edit.
class Utf16Offsets {
public:
    /// Counts each row anew.
    void assign(std::span<const std::string_view> rows);
    /// The same with each row's units given by unitsOf, called once for each row in turn.
    void assign(std::span<const std::string_view> rows, const std::function<std::size_t(std::string_view)>& unitsOf);
    /// Takes rows [first, first + removed) as replaced by the rows `added`.
    void replace(std::size_t first, std::size_t removed, std::span<const std::string_view> added);
    /// Returns the units before row `row`, line breaks included.
    std::uint64_t rowStart(std::size_t row) const { return prefix(row); }
    /// Returns the row on which the unit at `offset` lies (its line break counted with it); the last row past the end.
    std::size_t rowAt(std::uint64_t offset) const;
    /// Returns the units of the whole text.
    std::uint64_t size() const { return lengths_.empty() ? 0 : prefix(lengths_.size()) - 1; }

private:
    std::uint64_t prefix(std::size_t rows) const;
    void add(std::size_t row, std::uint64_t delta);
    // Makes the sums again for the rows from `first` on; those before it are as they were.
    void rebuildFrom(std::size_t first);

    // In huge pages, as the rows: counted the moment a screen reader starts, a million rows' sums in small fresh
    // pages took longer than opening the memory.
    LargeVector<std::uint32_t> lengths_; // each row's units and one for its line break
    LargeVector<std::uint64_t> tree_;    // a Fenwick tree over lengths_, from index 1
};

} // namespace vessa::ui
