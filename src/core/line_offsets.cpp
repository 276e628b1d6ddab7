/*
 * Keeps the offsets in one of two vectors, chosen by wide_. Growth past wide_from_ moves them to
 * the eight-byte vector once, and nothing here moves them back, not even shrink. Writing through
 * resize_for_writing checks no values, so reserve must have settled the width first.
 */
#include "line_offsets.h"

namespace vessa {

void LineOffsets::push_back(std::uint64_t offset) {
    // Checked before the cast below, which would turn an offset of 2^32 into 0.
    if (!wide_ && offset >= wide_from_) {
        widen();
    }
    if (wide_) {
        wide_offsets_.push_back(offset);
    } else {
        narrow_.push_back(static_cast<std::uint32_t>(offset));
    }
}

void LineOffsets::shrink(std::size_t count) {
    if (wide_) {
        wide_offsets_.resize(count);
    } else {
        narrow_.resize(count);
    }
}

void LineOffsets::reserve(std::size_t count, std::uint64_t largest) {
    if (!wide_ && largest >= wide_from_) {
        widen();
    }
    if (wide_) {
        wide_offsets_.reserve(count);
    } else {
        narrow_.reserve(count);
    }
}

LineOffsets::Slots LineOffsets::resize_for_writing(std::size_t count) {
    if (wide_) {
        wide_offsets_.resize(count);
        return {nullptr, wide_offsets_.data()};
    }
    narrow_.resize(count);
    return {narrow_.data(), nullptr};
}

void LineOffsets::widen() {
    // The room reserved for lines to come stays room.
    wide_offsets_.reserve(narrow_.capacity());
    wide_offsets_.assign(narrow_.begin(), narrow_.end());
    // Assigned only after the copy, since the old offsets are read from here.
    narrow_ = LargeVector<std::uint32_t>();
    wide_ = true;
}

} // namespace vessa
