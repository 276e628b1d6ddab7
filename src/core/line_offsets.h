#pragma once

#include "page_allocator.h"

#include <cstddef>
#include <cstdint>

namespace vessa {

/// Where each line of a memory starts in its text, and where the text ends: four bytes a line while the text is
/// smaller than wide_from (4 GiB), eight bytes a line once it grows past that. At ten million lines the four bytes
/// saved on each are 40 MB.
class LineOffsets {
public:
    /// Makes the offsets of no lines: one offset, 0.
    explicit LineOffsets(std::uint64_t wide_from = std::uint64_t{1} << 32) : wide_from_(wide_from), narrow_(1, 0) {}

    /// Returns the number of offsets held.
    std::size_t size() const { return wide_ ? wide_offsets_.size() : narrow_.size(); }
    /// Returns offset i (i < size()).
    std::uint64_t operator[](std::size_t i) const { return wide_ ? wide_offsets_[i] : narrow_[i]; }
    /// Returns the last offset.
    std::uint64_t back() const { return (*this)[size() - 1]; }
    /// Appends an offset no smaller than the last, in eight bytes from then on if it does not fit four.
    void push_back(std::uint64_t offset);
    /// Keeps the first count offsets (count <= size()).
    void shrink(std::size_t count);
    /// Makes room for count offsets, in eight bytes each if an offset up to largest would not fit four.
    void reserve(std::size_t count, std::uint64_t largest);
    /// Sets the number of offsets to count and returns where they lie, to be written, in the width that reserve
    /// chose; exactly one of the two is not null.
    struct Slots {
        std::uint32_t* narrow;
        std::uint64_t* wide;
    };
    Slots resize_for_writing(std::size_t count);
    /// Returns where the offsets lie, which only a reserve or a push_back past the room changes.
    const void* data() const { return wide_ ? static_cast<const void*>(wide_offsets_.data()) : narrow_.data(); }
    /// Reports whether the offsets take eight bytes each.
    bool wide() const { return wide_; }
    /// Returns the text size from which offsets take eight bytes.
    std::uint64_t wide_from() const { return wide_from_; }

private:
    void widen();

    std::uint64_t wide_from_;
    bool wide_ = false;
    LargeVector<std::uint32_t> narrow_;
    LargeVector<std::uint64_t> wide_offsets_;
};

} // namespace vessa
