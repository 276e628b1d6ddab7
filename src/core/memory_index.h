#pragma once

#include "memory_store.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vessa {

/// Reports whether " " + line + " " holds needle, without building the padded line when it need not.
bool padded_contains(std::string_view line, std::string_view needle);

/// Returns the length of a line's match text: the padded line up to and including the space of its first " s=",
/// else of its first " ~ ", else 0.
std::size_t match_text_length(std::string_view line);

/// Calls on_word for each word of a line's match text (its non-empty space-separated pieces).
template <class OnWord> void for_each_match_word(std::string_view line, std::size_t match_length, OnWord&& on_word) {
    // The match text is " " + line up to the space that ends it, so its words lie in line[0, match_length - 2).
    const std::string_view body = line.substr(0, match_length >= 2 ? match_length - 2 : 0);
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t space = body.find(' ', start);
        if (space == std::string_view::npos) {
            space = body.size();
        }
        if (space > start) {
            on_word(body.substr(start, space - start));
        }
        start = space + 1;
    }
}

/// Returns the ascending lines among [0, loaded) of data whose padded form holds needle.
std::vector<std::uint32_t> lines_containing(const MemoryStore& data, std::size_t loaded, std::string_view needle);

/// Word index over the loaded lines of a memory: for each match-text word the lines that hold it, plus each line's
/// match-text length and the lines carrying the boost marker. Rebuilt only when the indexed lines may have changed.
class MemoryIndex {
public:
    /// Reports whether the index describes lines [0, loaded) of data as they are now.
    bool ready(const MemoryStore& data, std::size_t loaded);
    /// Builds the index for lines [0, loaded) of data by at most line_budget lines of work, starting afresh when they
    /// changed since the build began; reports whether it is complete.
    bool advance(const MemoryStore& data, std::size_t loaded, std::size_t line_budget);
    /// Builds the index to its end unless it already describes lines [0, loaded) of data.
    void ensure(const MemoryStore& data, std::size_t loaded);

    /// Returns the number of indexed lines.
    std::size_t lines() const { return match_length_.size(); }
    /// The id of a word that no match text holds.
    static constexpr std::uint32_t kNoWord = UINT32_MAX;
    /// Returns the id of a match-text word, or kNoWord.
    std::uint32_t find_word(std::string_view word) const;
    /// Calls visit(line) for each line whose match text holds word id, in ascending order.
    template <class Visit> void for_each_line_with(std::uint32_t id, Visit&& visit) const {
        if (const std::uint32_t slot = dense_slot_[id]; slot != kNoWord) {
            // Words on many lines keep a bit per line: smaller than their line list and as quick to walk.
            const std::uint64_t* bits = dense_bits_.data() + std::size_t{slot} * dense_words_;
            for (std::size_t w = 0; w < dense_words_; ++w) {
                for (std::uint64_t word_bits = bits[w]; word_bits != 0; word_bits &= word_bits - 1) {
                    visit(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word_bits))));
                }
            }
            return;
        }
        for (std::uint32_t k = posting_start_[id]; k < posting_start_[id + 1]; ++k) {
            visit(postings_[k]);
        }
    }
    /// Returns the match-text length of indexed line i.
    std::uint32_t match_length(std::size_t i) const {
        return match_length_[i] != kLongMatch ? match_length_[i] : long_match_length(i);
    }
    /// Returns the ascending lines that hold "$v".
    std::span<const std::uint32_t> boosted_lines() const { return boosted_; }
    /// Returns the ascending indexed lines of data whose padded form holds needle (cached per needle).
    std::span<const std::uint32_t> lines_containing(const MemoryStore& data, const std::string& needle);
    /// Returns the bytes the index holds.
    std::size_t bytes() const;
    /// Returns how many times a build of the index was begun, for tests.
    std::uint64_t builds() const { return builds_; }

private:
    static constexpr std::uint16_t kLongMatch = UINT16_MAX;
    // A build under way: which pass, the next line it takes, and per word id its count (then where its next line
    // goes) and the last line that had it, so that a line counts a word once.
    struct Build {
        std::size_t loaded = 0;
        bool counting = true;
        std::size_t next_line = 0;
        LargeVector<std::uint32_t> counts;
        LargeVector<std::uint32_t> last_line;
    };
    std::uint32_t long_match_length(std::size_t i) const;
    std::uint32_t intern(std::string_view word);
    void grow_table();
    void start(const MemoryStore& data, std::size_t loaded);
    void count_lines(const MemoryStore& data, std::size_t from, std::size_t to);
    void lay_out();
    void fill_lines(const MemoryStore& data, std::size_t from, std::size_t to);

    std::unique_ptr<Build> build_;

    bool built_ = false;
    std::uint64_t builds_ = 0;
    std::uint64_t generation_ = 0;
    // Words live back to back in one arena; the open-addressing table maps a word to its id.
    LargeString arena_;
    struct WordSpan {
        std::size_t offset, length;
    };
    LargeVector<WordSpan> word_span_; // per id: where it lies in arena_
    std::string_view word_at(std::uint32_t id) const {
        return std::string_view(arena_).substr(word_span_[id].offset, word_span_[id].length);
    }
    LargeVector<std::uint32_t> table_;         // id + 1, 0 for an empty slot
    LargeVector<std::uint32_t> posting_start_; // per id: where its lines start in postings_
    LargeVector<std::uint32_t> postings_;
    LargeVector<std::uint32_t> dense_slot_; // per id: its bitset in dense_bits_, or kNoWord
    LargeVector<std::uint64_t> dense_bits_;
    std::size_t dense_words_ = 0; // 64-bit words per bitset
    // Match-text lengths take two bytes a line; the rare longer ones are measured again when needed.
    LargeVector<std::uint16_t> match_length_;
    const MemoryStore* data_ = nullptr;
    std::vector<std::uint32_t> boosted_;
    std::unordered_map<std::string, std::vector<std::uint32_t>> containing_;
};

} // namespace vessa
