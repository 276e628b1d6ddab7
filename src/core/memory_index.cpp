#include "memory_index.h"

#include <algorithm>
#include <cstring>

namespace vessa {

namespace {

std::uint64_t hash_word(std::string_view word) {
    std::uint64_t h = 0xcbf29ce484222325ULL; // FNV-1a: words are short, so a simple byte hash is fast enough
    for (char c : word) {
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    return h ^ (h >> 29);
}

// The first occurrence of needle in text at or after from, like string_view::find, by the C library's memmem: a
// subject such as "s=topic2.sbj" starts with a letter found everywhere, and memmem's search does not stop at each one.
std::size_t find_from(std::string_view text, std::string_view needle, std::size_t from) {
    if (from > text.size()) {
        return std::string_view::npos;
    }
    const void* found = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
                            : std::string_view::npos;
}

} // namespace

bool padded_contains(std::string_view line, std::string_view needle) {
    if (needle.empty()) {
        return false;
    }
    if (line.find(needle) != std::string_view::npos) {
        return true;
    }
    // Only a needle with a space at an end can match across the padding.
    if (needle.front() != ' ' && needle.back() != ' ') {
        return false;
    }
    std::string padded;
    padded.reserve(line.size() + 2);
    padded.push_back(' ');
    padded.append(line);
    padded.push_back(' ');
    return padded.find(needle) != std::string::npos;
}

std::size_t match_text_length(std::string_view line) {
    // " s=" / " ~ " can only straddle the padding at the line's start ("s=..." / "~ ...") or, for " ~ ", its end.
    const auto first_in_padded = [line](std::string_view needle) -> std::size_t {
        const std::string_view rest = needle.substr(1);
        if (line.substr(0, rest.size()) == rest || (rest == "~ " && line == "~")) {
            return 0;
        }
        const std::size_t inside = line.find(needle);
        if (inside != std::string_view::npos) {
            return inside + 1;
        }
        if (needle == " ~ " && line.size() >= 2 && line.substr(line.size() - 2) == " ~") {
            return line.size() - 1;
        }
        return std::string_view::npos;
    };
    std::size_t at = first_in_padded(" s=");
    if (at == std::string_view::npos) {
        at = first_in_padded(" ~ ");
    }
    return at == std::string_view::npos ? 0 : at + 1;
}

bool MemoryIndex::ready(const MemoryStore& data, std::size_t loaded) {
    // Lines learned after a reload are written where the reload dropped the previous ones; the lines below them,
    // the only ones indexed, stay as they were, and so does the index.
    if (built_ && data_ == &data && match_length_.size() == loaded && data.lines_kept_since(generation_) >= loaded) {
        generation_ = data.generation();
        return true;
    }
    return false;
}

void MemoryIndex::ensure(const MemoryStore& data, std::size_t loaded) {
    while (!advance(data, loaded, SIZE_MAX)) {
    }
}

bool MemoryIndex::advance(const MemoryStore& data, std::size_t loaded, std::size_t line_budget) {
    if (ready(data, loaded)) {
        return true;
    }
    if (!build_ || data_ != &data || build_->loaded != loaded || data.lines_kept_since(generation_) < loaded) {
        start(data, loaded);
    }
    generation_ = data.generation();
    Build& build = *build_;
    std::size_t budget = line_budget;
    if (build.counting) {
        const std::size_t end = loaded - build.next_line > budget ? build.next_line + budget : loaded;
        count_lines(data, build.next_line, end);
        budget -= end - build.next_line;
        build.next_line = end;
        if (end < loaded) {
            return false;
        }
        lay_out();
        build.counting = false;
        build.next_line = 0;
    }
    const std::size_t end = loaded - build.next_line > budget ? build.next_line + budget : loaded;
    fill_lines(data, build.next_line, end);
    build.next_line = end;
    if (end < loaded) {
        return false;
    }
    postings_.shrink_to_fit();
    boosted_.shrink_to_fit();
    build_.reset();
    built_ = true;
    return true;
}

void MemoryIndex::start(const MemoryStore& data, std::size_t loaded) {
    ++builds_;
    built_ = false;
    arena_.clear();
    word_span_.clear();
    table_.assign(1024, 0);
    containing_.clear();
    boosted_.clear();
    match_length_.assign(loaded, 0);
    data_ = &data;
    generation_ = data.generation();
    build_ = std::make_unique<Build>();
    build_->loaded = loaded;
}

// Two passes find the words of every match text: the first names them and counts each word's lines, the second files
// each line under its words. Finding the words again costs less than keeping every line's word list between the
// passes, which at four bytes a word would add a third of the memory's size while the index is built.
void MemoryIndex::count_lines(const MemoryStore& data, std::size_t from, std::size_t to) {
    LargeVector<std::uint32_t>& counts = build_->counts;
    LargeVector<std::uint32_t>& last_line = build_->last_line; // per id: the last line that had it
    for (std::size_t i = from; i < to; ++i) {
        const std::string_view line = data[i];
        const std::size_t length = match_text_length(line);
        match_length_[i] = static_cast<std::uint16_t>(std::min<std::size_t>(length, kLongMatch));
        if (line.find("$v") != std::string_view::npos) {
            boosted_.push_back(static_cast<std::uint32_t>(i));
        }
        for_each_match_word(line, length, [&](std::string_view word) {
            const std::uint32_t id = intern(word);
            if (id >= counts.size()) {
                counts.resize(id + 1, 0);
                last_line.resize(id + 1, UINT32_MAX);
            }
            if (last_line[id] != i) {
                last_line[id] = static_cast<std::uint32_t>(i);
                ++counts[id];
            }
        });
    }
}

void MemoryIndex::lay_out() {
    // A word on more than one line in 32 costs less as a bitset than as a list of four-byte line numbers.
    const std::size_t loaded = build_->loaded;
    LargeVector<std::uint32_t>& counts = build_->counts;
    const std::size_t words = word_span_.size();
    dense_words_ = (loaded + 63) / 64;
    dense_slot_.assign(words, kNoWord);
    posting_start_.assign(words + 1, 0);
    std::uint32_t dense = 0;
    std::uint32_t running = 0;
    for (std::size_t id = 0; id < words; ++id) {
        posting_start_[id] = running;
        if (std::size_t{counts[id]} * 32 > loaded && loaded >= 4096) {
            dense_slot_[id] = dense++;
        } else {
            running += counts[id];
        }
    }
    posting_start_[words] = running;
    postings_.assign(running, 0);
    dense_bits_.assign(std::size_t{dense} * dense_words_, 0);
    // The counts become where each word's next line goes.
    std::copy(posting_start_.begin(), posting_start_.end() - 1, counts.begin());
    std::fill(build_->last_line.begin(), build_->last_line.end(), UINT32_MAX);
}

void MemoryIndex::fill_lines(const MemoryStore& data, std::size_t from, std::size_t to) {
    LargeVector<std::uint32_t>& fill = build_->counts;
    LargeVector<std::uint32_t>& last_line = build_->last_line;
    for (std::size_t i = from; i < to; ++i) {
        const std::string_view line = data[i];
        const std::size_t length = match_length_[i] != kLongMatch ? match_length_[i] : match_text_length(line);
        for_each_match_word(line, length, [&](std::string_view word) {
            const std::uint32_t id = find_word(word);
            if (last_line[id] == i) {
                return;
            }
            last_line[id] = static_cast<std::uint32_t>(i);
            if (const std::uint32_t slot = dense_slot_[id]; slot != kNoWord) {
                dense_bits_[std::size_t{slot} * dense_words_ + i / 64] |= std::uint64_t{1} << (i % 64);
            } else {
                postings_[fill[id]++] = static_cast<std::uint32_t>(i);
            }
        });
    }
}

std::uint32_t MemoryIndex::find_word(std::string_view word) const {
    if (table_.empty()) {
        return kNoWord;
    }
    const std::size_t mask = table_.size() - 1;
    for (std::size_t slot = hash_word(word) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = table_[slot];
        if (entry == 0) {
            return kNoWord;
        }
        if (word_at(entry - 1) == word) {
            return entry - 1;
        }
    }
}

std::uint32_t MemoryIndex::intern(std::string_view word) {
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = hash_word(word) & mask;
    for (;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = table_[slot];
        if (entry == 0) {
            break;
        }
        if (word_at(entry - 1) == word) {
            return entry - 1;
        }
    }
    const auto id = static_cast<std::uint32_t>(word_span_.size());
    word_span_.push_back({arena_.size(), word.size()});
    arena_.append(word);
    table_[slot] = id + 1;
    if (word_span_.size() * 2 > table_.size()) {
        grow_table();
    }
    return id;
}

void MemoryIndex::grow_table() {
    LargeVector<std::uint32_t> bigger(table_.size() * 2, 0);
    const std::size_t mask = bigger.size() - 1;
    for (std::size_t id = 0; id < word_span_.size(); ++id) {
        const std::string_view word = word_at(static_cast<std::uint32_t>(id));
        std::size_t slot = hash_word(word) & mask;
        while (bigger[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        bigger[slot] = static_cast<std::uint32_t>(id + 1);
    }
    table_ = std::move(bigger);
}

std::uint32_t MemoryIndex::long_match_length(std::size_t i) const {
    return static_cast<std::uint32_t>(std::min<std::size_t>(match_text_length((*data_)[i]), UINT32_MAX));
}

std::vector<std::uint32_t> lines_containing(const MemoryStore& data, std::size_t loaded, std::string_view needle) {
    std::vector<std::uint32_t> lines;
    if (!needle.empty() && needle.front() != ' ' && needle.back() != ' ') {
        // One search over the whole text instead of one per line; a hit that spans two lines does not count.
        const LineOffsets& offsets = data.offsets();
        const std::string_view text = data.text().substr(0, offsets[loaded]);
        std::size_t line = 0;
        for (std::size_t at = find_from(text, needle, 0); at != std::string_view::npos;) {
            // The last line, from this one on, that starts at or before the hit.
            std::size_t last = loaded;
            while (line + 1 < last) {
                const std::size_t middle = line + (last - line) / 2;
                if (offsets[middle] <= at) {
                    line = middle;
                } else {
                    last = middle;
                }
            }
            if (at + needle.size() <= offsets[line + 1]) {
                lines.push_back(static_cast<std::uint32_t>(line));
                at = find_from(text, needle, offsets[line + 1]);
            } else {
                at = find_from(text, needle, at + 1);
            }
        }
    } else {
        for (std::size_t i = 0; i < loaded; ++i) {
            if (padded_contains(data[i], needle)) {
                lines.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }
    return lines;
}

std::span<const std::uint32_t> MemoryIndex::lines_containing(const MemoryStore& data, const std::string& needle) {
    auto found = containing_.find(needle);
    if (found != containing_.end()) {
        return found->second;
    }
    return containing_.emplace(needle, vessa::lines_containing(data, match_length_.size(), needle)).first->second;
}

std::size_t MemoryIndex::bytes() const {
    std::size_t total = arena_.capacity() + word_span_.capacity() * sizeof(WordSpan) +
                        dense_bits_.capacity() * sizeof(std::uint64_t) +
                        ((table_.capacity() + posting_start_.capacity() + postings_.capacity() +
                          dense_slot_.capacity() + boosted_.capacity()) *
                         sizeof(std::uint32_t)) +
                        match_length_.capacity() * sizeof(std::uint16_t);
    for (const auto& [needle, lines] : containing_) {
        total += needle.capacity() + lines.capacity() * sizeof(std::uint32_t);
    }
    return total;
}

} // namespace vessa
