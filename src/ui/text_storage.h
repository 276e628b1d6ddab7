#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vessa::ui {

/// Text appended and kept where it was put until clear(), never changed, so that rows and undo steps can be views into
/// it: what each change of a TextRows took out and put in. Small texts share blocks; a large one has a block of its
/// own.
class AppendBuffer {
public:
    /// Returns room for `size` bytes at the end, for the caller to fill before anything else is appended.
    char* append(std::size_t size);
    /// Returns a copy of text.
    std::string_view keep(std::string_view text);
    /// Returns whether the bytes of text all lie in one block.
    bool holds(std::string_view text) const;
    /// Lets go of everything.
    void clear();
    /// Returns the bytes of its blocks.
    std::size_t bytes() const { return bytes_; }

private:
    struct Block {
        explicit Block(std::size_t capacity);
        Block(Block&& other) noexcept;
        Block& operator=(Block&&) = delete;
        ~Block();
        char* bytes;
        std::size_t size = 0;
        std::size_t capacity;
    };
    std::deque<Block> blocks_;
    Block* shared_ = nullptr; // the block small texts go into
    std::size_t bytes_ = 0;
};

/// The rows of a TextRows that edits have changed, each in a buffer of its own that later edits change in place:
/// typing into a long row keeps one copy of it, not one for each key. A buffer is always the whole of the one row
/// that shows it, and never empty; an empty row needs none.
class RowBuffers {
public:
    /// Returns whether row is one of these buffers, and so changes in place.
    bool owns(std::string_view row) const { return !row.empty() && buffers_.contains(row.data()); }
    /// Returns row with `count` bytes from `at` on replaced by the pieces, which lie outside row: in row's own buffer
    /// when it has one, otherwise in a new one.
    std::string_view splice(std::string_view row, std::size_t at, std::size_t count,
                            std::initializer_list<std::string_view> pieces);
    /// Returns the row made of the first `keep` bytes of row, which owns its buffer, and then the pieces, which lie
    /// outside it, in that buffer.
    std::string_view rewrite(std::string_view row, std::size_t keep, std::initializer_list<std::string_view> pieces);
    /// Returns a new buffer holding the pieces one after the other (none when they are all empty).
    std::string_view make(std::initializer_list<std::string_view> pieces) { return make(std::span(pieces)); }
    std::string_view make(std::span<const std::string_view> pieces);
    /// Lets go of row's buffer, if it has one.
    void release(std::string_view row);
    bool empty() const { return buffers_.empty(); }
    /// Keeps every buffer as it is from now on, for rows that may share it (lines shown anew that point into them);
    /// they are let go of at clear().
    void freeze();
    void clear();
    /// Returns the bytes of the buffers, frozen ones included.
    std::size_t bytes() const { return bytes_; }

private:
    struct Buffer {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t capacity = 0;
    };
    static Buffer allocate(std::size_t size);
    // Puts fresh in the place of the buffer that starts at old; returns the row it now is.
    std::string_view replaceBuffer(const char* old, Buffer fresh);

    std::unordered_map<const char*, Buffer> buffers_; // by where their bytes start, as the rows point to them
    std::vector<Buffer> frozen_;
    std::size_t bytes_ = 0;
};

} // namespace vessa::ui
