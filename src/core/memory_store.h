#pragma once

#include "line_offsets.h"
#include "text_file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vessa {

/// The memory: every line in one buffer plus line offsets, so a memory of millions of lines costs
/// one allocation for its text and four bytes a line for its index.
class MemoryStore {
public:
    /// The least room a load leaves for lines appended after it; a larger memory gets a sixteenth of its size.
    struct Room {
        std::size_t text = std::size_t{1} << 20;
        std::size_t lines = 16384;
    };
    /// Makes an empty store whose loads leave the default least room.
    MemoryStore() = default;
    /// The text size from which a load works on two halves at once, on two cores.
    static constexpr std::size_t kHalvesFrom = std::size_t{8} << 20;
    /// Makes a store whose loads leave the given least room, with offsets in eight bytes from wide_offsets_from and
    /// texts loaded in two halves from halves_from bytes; for tests that load many small memories, need wide offsets
    /// or load small texts in halves.
    explicit MemoryStore(Room room, std::uint64_t wide_offsets_from = std::uint64_t{1} << 32,
                         std::size_t halves_from = kHalvesFrom)
        : room_(room), offsets_(wide_offsets_from), halves_from_(halves_from) {}

    /// Returns the number of lines.
    std::size_t size() const { return count_; }
    /// Reports whether the store holds no lines.
    bool empty() const { return count_ == 0; }
    /// Returns line i (i < size()); the view lives until the next change of the store.
    std::string_view operator[](std::size_t i) const {
        const std::uint64_t start = offsets_[i];
        return std::string_view(buffer_.data() + start, offsets_[i + 1] - start);
    }
    /// Appends one line (it may hold line breaks; they become line breaks in the file).
    void append(std::string_view line);
    /// Empties the store like a new list: no lines, UTF-8 without a byte-order mark.
    void clear();
    /// Replaces the lines with those of the file under the reading rules; throws Error when it cannot be read.
    /// A file unchanged since this store last read or wrote it is not read again.
    void load(const std::filesystem::path& path);
    /// Writes all lines to the file crash-safely where it can, in the format last read, and reports how; throws Error
    /// on failure.
    SaveMode save(const std::filesystem::path& path);
    /// Returns the format that the last load found (UTF-8 without a mark after clear()).
    TextFormat format() const { return format_; }
    /// Returns a number that changes whenever lines already in the store may have changed (appends keep it).
    std::uint64_t generation() const { return generation_; }
    /// Returns how many leading lines are as they were at generation g: all while it lasts, those that the one
    /// change since kept (a learned line written where a reload had dropped one keeps every line before it), else 0.
    std::size_t lines_kept_since(std::uint64_t g) const {
        return g == generation_ ? count_ : g + 1 == generation_ ? kept_by_change_ : 0;
    }
    /// Returns the text of lines [0, size()) back to back, without separators.
    std::string_view text() const { return std::string_view(buffer_.data(), offsets_[count_]); }
    /// Returns at least size() + 1 offsets into text(): line i spans [offsets()[i], offsets()[i + 1]).
    const LineOffsets& offsets() const { return offsets_; }

private:
    void remember_file(const std::filesystem::path& path);
    void forget_file();

    Room room_;
    LargeString buffer_;
    LineOffsets offsets_;
    std::size_t halves_from_ = kHalvesFrom;
    std::size_t count_ = 0;
    TextFormat format_;
    std::uint64_t generation_ = 0;
    std::size_t kept_by_change_ = 0; // leading lines that the change to generation_ left as they were
    // The file whose exact content lines [0, cached_lines_) of the buffer hold, if any.
    bool cache_valid_ = false;
    std::filesystem::path cached_path_;
    FileStamp cached_stamp_;
    std::size_t cached_lines_ = 0;
    TextFormat cached_format_;
};

} // namespace vessa
