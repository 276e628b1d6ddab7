#include "scorer.h"

#include "text.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <array>
#include <cstring>
#include <span>
#include <thread>
#include <unordered_map>

namespace vessa {

namespace {

constexpr std::int32_t kWordPoints = 10;
constexpr std::int32_t kLengthPenalty = 5;

// The track is shifted once per scored line; this is its state while line `shifts - 1` is scored.
SubjectTrack shifted(const SubjectTrack& before, std::string_view subject, std::size_t shifts) {
    SubjectTrack track = before;
    for (std::size_t n = 0; n < std::min<std::size_t>(shifts, track.size()); ++n) {
        std::rotate(track.rbegin(), track.rbegin() + 1, track.rend());
        track[0] = std::string(subject);
    }
    return track;
}

std::int32_t length_penalty(std::int64_t input_length, std::int64_t match_length) {
    const std::int64_t difference = input_length - match_length;
    return (difference > 1 || difference < -1) ? kLengthPenalty : 0;
}

// Below this many lines a scan is over before a second thread would have started.
constexpr std::size_t kLinesPerThread = 65536;

} // namespace

// The input's distinct words with how often each occurs, and a quick test that rules out most words of a line.
struct Scorer::Words {
    std::vector<std::string_view> text;
    std::vector<std::uint32_t> count;
    // Per word: its length and its first eight bytes (zero past its end) as one number, so that most words of a line
    // are told apart by two integer comparisons.
    std::vector<std::pair<std::size_t, std::uint64_t>> key;
    // Per first byte: bit min(length, 31) is set for each input word with that first byte and length, so that one
    // load and a shift rule out almost every word of a line before any comparison.
    std::array<std::uint32_t, 256> lengths_by_first{};
    // A long input (replacements may make one of megabytes) is looked up by hash instead of word by word.
    static constexpr std::size_t kFewWords = 8;
    std::unordered_map<std::string_view, std::size_t> many;

    static std::uint32_t length_bit(std::size_t length) {
        return std::uint32_t{1} << std::min<std::size_t>(length, 31);
    }
    // Reports whether the word of `length` bytes at p (length > 0) may be an input word.
    bool may_hold(const char* p, std::size_t length) const {
        return (lengths_by_first[static_cast<unsigned char>(*p)] & length_bit(length)) != 0;
    }
    static std::uint64_t head(const char* p, std::size_t n) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, p, std::min<std::size_t>(n, 8));
        return bytes;
    }
    void add(std::string_view word, std::uint32_t times) {
        text.push_back(word);
        count.push_back(times);
        key.emplace_back(word.size(), head(word.data(), word.size()));
        lengths_by_first[static_cast<unsigned char>(word.front())] |= length_bit(word.size());
        if (text.size() > kFewWords) {
            if (many.empty()) {
                for (std::size_t w = 0; w < text.size(); ++w) {
                    many.emplace(text[w], w);
                }
            } else {
                many.emplace(word, text.size() - 1);
            }
        }
    }
    // Returns the position in text of a non-empty word that may_hold lets through, or text.size(). The scan tests
    // may_hold itself, before the call, because it rules out almost every word of a line.
    std::size_t find(std::string_view word) const {
        if (!many.empty()) {
            const auto found = many.find(word);
            return found != many.end() ? found->second : text.size();
        }
        const std::uint64_t bytes = head(word.data(), word.size());
        for (std::size_t w = 0; w < key.size(); ++w) {
            if (key[w].first == word.size() && key[w].second == bytes &&
                (word.size() <= 8 || std::memcmp(word.data() + 8, text[w].data() + 8, word.size() - 8) == 0)) {
                return w;
            }
        }
        return text.size();
    }

    struct LineHits {
        std::uint32_t hits = 0;
        std::size_t match_length = 0;
    };
    // The lanes of a sixteen-byte block at `at` that lie before `end`.
    static unsigned lanes_before(std::size_t at, std::size_t end) {
        return end - at >= 16 ? 0xFFFFU : (1U << (end - at)) - 1;
    }

    // Returns the position of the first " s=" in p[from, n), or n. Sixteen-byte blocks may read up to p + readable.
    static std::size_t find_subject_mark(const char* p, std::size_t from, std::size_t n, std::size_t readable) {
        std::size_t at = from;
#if defined(__SSE2__)
        for (; at + 2 < n && at + 18 <= readable; at += 16) {
            const auto at_byte = [&](std::size_t k, char c) {
                return static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + k)), _mm_set1_epi8(c))));
            };
            if (const unsigned found = at_byte(0, ' ') & at_byte(1, 's') & at_byte(2, '=') & lanes_before(at, n - 2);
                found != 0) {
                return at + static_cast<std::size_t>(__builtin_ctz(found));
            }
        }
#endif
        for (; at + 2 < n; ++at) {
            if (p[at] == ' ' && p[at + 1] == 's' && p[at + 2] == '=') {
                return at;
            }
        }
        return n;
    }

    // Returns the count of input words in line's match text, each counted once, and the match text's length, as the
    // index would give them: one pass over the line that finds its spaces sixteen bytes at a time, where
    // match_text_length and for_each_match_word would search it once per space. The line is followed by at least
    // readable - line.size() bytes that may be read, never used: lines lie back to back, so only the last ones of a
    // memory need their ends read byte by byte.
    LineHits hits(std::string_view line, std::size_t readable, std::uint32_t number,
                  std::vector<std::uint32_t>& seen) const {
        const char* const p = line.data();
        const std::size_t n = line.size();
        // The match text ends before the first " s=" of the padded line, else before its first " ~ ".
        if (n >= 2 && p[0] == 's' && p[1] == '=') {
            return {0, 1};
        }
        std::uint32_t found = 0;
        std::size_t word_start = 0;
        // Called for each space in ascending order: counts the word that it ends.
        const auto end_word = [&](std::size_t j) {
            if (j > word_start && may_hold(p + word_start, j - word_start)) {
                const std::size_t w = find(std::string_view(p + word_start, j - word_start));
                if (w < text.size() && seen[w] != number) {
                    seen[w] = number;
                    found += count[w];
                }
            }
            word_start = j + 1;
        };
        // Once a " ~ " is found, only a later " s=" can move the end of the match text, and few lines have one: the
        // words after the " ~ " are counted only then.
        const auto after_tilde = [&](std::size_t from, LineHits before_tilde) -> LineHits {
            const std::size_t mark = find_subject_mark(p, from, n, readable);
            if (mark == n) {
                return before_tilde;
            }
            for (std::size_t j = word_start; j <= mark; ++j) {
                if (p[j] == ' ') {
                    end_word(j);
                }
            }
            return {found, mark + 2};
        };
        if ((n >= 2 && p[0] == '~' && p[1] == ' ') || (n == 1 && p[0] == '~')) {
            return after_tilde(0, {0, 1});
        }
        enum class Mark { None, Subject, Tilde };
        // Called after end_word for a space that may start " s=" or " ~ ".
        const auto mark_at = [&](std::size_t j) {
            if (j + 2 < n && p[j + 1] == 's' && p[j + 2] == '=') {
                return Mark::Subject;
            }
            if (j + 1 < n && p[j + 1] == '~' && (j + 2 == n || p[j + 2] == ' ')) {
                return Mark::Tilde;
            }
            return Mark::None;
        };
        std::size_t at = 0;
#if defined(__SSE2__)
        // Sixteen bytes at a time; a space followed by an 's' or a '~' is the only one that may end the match text.
        const __m128i space = _mm_set1_epi8(' ');
        const __m128i s_mark = _mm_set1_epi8('s');
        const __m128i tilde_mark = _mm_set1_epi8('~');
        for (; at < n && at + 17 <= readable; at += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
            auto spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, space))) & lanes_before(at, n);
            const auto marked = spaces & static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                                             _mm_cmpeq_epi8(next, s_mark), _mm_cmpeq_epi8(next, tilde_mark))));
            for (; spaces != 0; spaces &= spaces - 1) {
                const std::size_t j = at + static_cast<std::size_t>(__builtin_ctz(spaces));
                end_word(j);
                if ((marked >> (j - at) & 1) != 0) {
                    if (const Mark mark = mark_at(j); mark == Mark::Subject) {
                        return {found, j + 2};
                    } else if (mark == Mark::Tilde) {
                        return after_tilde(j + 1, {found, j + 2});
                    }
                }
            }
        }
#endif
        for (; at < n; ++at) {
            if (p[at] == ' ') {
                end_word(at);
                if (const Mark mark = mark_at(at); mark == Mark::Subject) {
                    return {found, at + 2};
                } else if (mark == Mark::Tilde) {
                    return after_tilde(at + 1, {found, at + 2});
                }
            }
        }
        return {};
    }
};

std::size_t Scorer::loaded_of(const MemoryStore& data, std::int32_t loaded_lines) {
    // Only loaded lines can become candidates; a failed load may have left fewer lines than were counted.
    return std::min<std::size_t>(static_cast<std::size_t>(std::max(loaded_lines, 0)), data.size());
}

bool Scorer::prepare_step(const MemoryStore& data, std::int32_t loaded_lines) {
    return index_.advance(data, loaded_of(data, loaded_lines), step_lines_);
}

// Fills hits_ for lines [0, loaded) by reading each line's match text, in parts on all cores. Lines from first_plain
// on with words found go to near_best_ with their base score when within 7 of the best base score so far, which
// best_base becomes. Returns the most words found on a line.
std::uint32_t Scorer::scan_hits(const MemoryStore& data, std::size_t loaded, const Words& words,
                                std::int64_t input_length, std::size_t first_plain, std::int32_t& best_base) {
    struct Part {
        std::size_t from = 0, to = 0;
        std::vector<Scored> near;
        std::int32_t best = INT32_MIN;
        std::uint32_t most = 0;
    };
    const std::size_t threads = std::clamp<std::size_t>(
        std::min<std::size_t>(std::thread::hardware_concurrency(), loaded / kLinesPerThread), 1, 8);
    std::vector<Part> parts(threads);
    for (std::size_t t = 0; t < threads; ++t) {
        parts[t].from = loaded * t / threads;
        parts[t].to = loaded * (t + 1) / threads;
    }
    const char* const text_end = data.text().data() + data.text().size();
    const auto scan = [&](Part& part) {
        // The parts lie side by side in memory: a part written line by line would bounce its cache line between
        // the cores, so each keeps its results here until its lines are done.
        std::vector<Scored> near;
        std::int32_t best = INT32_MIN;
        std::uint32_t most = 0;
        // per input word: the last line that counted it, so a line counts each word once
        std::vector<std::uint32_t> seen(words.text.size(), UINT32_MAX);
        for (std::size_t i = part.from; i < part.to; ++i) {
            const auto line = static_cast<std::uint32_t>(i);
            const std::string_view text = data[i];
            const auto [hits, match_length] =
                words.hits(text, static_cast<std::size_t>(text_end - text.data()), line, seen);
            if (hits == 0) {
                continue;
            }
            hits_.add(i, hits); // parts never share a line, and each line has its own byte or word
            most = std::max(most, hits);
            if (i >= first_plain) {
                const std::int32_t base = static_cast<std::int32_t>(hits) * kWordPoints -
                                          length_penalty(input_length, static_cast<std::int64_t>(match_length));
                best = std::max(best, base);
                if (base >= best - 7) {
                    near.push_back({line, base});
                }
            }
        }
        part.near = std::move(near);
        part.best = best;
        part.most = most;
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t t = 1; t < threads; ++t) {
            helpers.emplace_back([&scan, &part = parts[t]] { scan(part); });
        }
        scan(parts[0]);
    }
    std::uint32_t most = 0;
    for (const Part& part : parts) {
        near_best_.insert(near_best_.end(), part.near.begin(), part.near.end());
        most = std::max(most, part.most);
        best_base = std::max(best_base, part.best);
    }
    return most;
}

ScoreResult Scorer::score(const ScoreInput& in, std::string_view input) {
    ScoreResult result;
    result.trace.push_back("processsing " + std::string(input));
    // The rules read the input with a space after it: the space ends its last word and counts in its length.
    std::string spaced(input);
    spaced.push_back(' ');

    const std::size_t total = in.memory.size();
    const std::size_t loaded = loaded_of(in.memory, in.loaded_lines);
    const bool indexed = index_.ready(in.memory, loaded);
    // Words of the input with how often each occurs: every occurrence scores.
    std::unordered_map<std::string_view, std::uint32_t> counted;
    {
        std::size_t start = 0;
        for (std::size_t i = 0; i < spaced.size(); ++i) {
            if (spaced[i] == ' ') {
                const std::string_view word = trim(std::string_view(spaced).substr(start, i - start));
                if (!word.empty()) {
                    ++counted[word];
                }
                start = i + 1;
            }
        }
    }
    Words words;
    std::uint64_t all_words = 0; // no line can hold more
    for (const auto& [word, count] : counted) {
        words.add(word, count);
        all_words += count;
    }
    hits_.reset(loaded, all_words);
    if (indexed) {
        // All zero between turns, like the counts; 256 words of room are 16,384 lines, as the counts keep.
        resize_with_room(touched_, (loaded + 63) / 64, 256);
    }
    const auto for_each_touched = [&](auto&& visit) {
        for (std::size_t w = 0; w < touched_.size(); ++w) {
            for (std::uint64_t bits = touched_[w]; bits != 0; bits &= bits - 1) {
                visit(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))));
            }
        }
    };
    const auto input_length = static_cast<std::int64_t>(spaced.size());
    // Lines 0 to 4 see an older subject track, so they are always scored in full.
    const std::size_t first_plain = std::min<std::size_t>(loaded, 5);
    // Bonuses add at most 7, so only lines within 7 of the best base score need them; one pass keeps those that
    // are near the best so far, and the final best sorts out the rest.
    std::int32_t best_base = INT32_MIN;
    near_best_.clear();
    std::uint32_t most_hits = 0;
    if (indexed) {
        for (std::size_t w = 0; w < words.text.size(); ++w) {
            const std::uint32_t id = index_.find_word(words.text[w]);
            if (id == MemoryIndex::kNoWord) {
                continue;
            }
            index_.for_each_line_with(id, [&, count = words.count[w]](std::uint32_t line) {
                touched_[line / 64] |= std::uint64_t{1} << (line % 64);
                most_hits = std::max(most_hits, hits_.add(line, count));
            });
        }
    } else {
        most_hits = scan_hits(in.memory, loaded, words, input_length, first_plain, best_base);
    }
    const auto match_length = [&](std::uint32_t i) -> std::int64_t {
        return indexed ? index_.match_length(i) : static_cast<std::int64_t>(match_text_length(in.memory[i]));
    };
    // Without the index, the lines holding the subject or the boost marker are found by one search each.
    std::vector<std::uint32_t> scanned_subject, scanned_boosted;
    const auto subject_lines = [&]() -> std::span<const std::uint32_t> {
        if (indexed) {
            return index_.lines_containing(in.memory, std::string(in.subject));
        }
        scanned_subject = lines_containing(in.memory, loaded, in.subject);
        return scanned_subject;
    };
    const auto boosted_lines = [&]() -> std::span<const std::uint32_t> {
        if (indexed) {
            return index_.boosted_lines();
        }
        scanned_boosted = lines_containing(in.memory, loaded, "$v");
        return scanned_boosted;
    };

    const SubjectTrack& before = in.track;
    const std::string_view subject = in.subject;

    // Lines that can reach the best score: a line with k words found scores between 10k - 5 and 10k + 7, so with
    // two or more words somewhere only lines one word short of the most can tie; otherwise the bonus lines count.
    // A scan has already kept the lines with words found that are near the best.
    const auto base_score = [&](std::uint32_t i) {
        return static_cast<std::int32_t>(hits_[i]) * kWordPoints - length_penalty(input_length, match_length(i));
    };
    const std::uint32_t least_hits = most_hits >= 1 ? most_hits - 1 : 0;
    // Calls visit(line, base) for every line after the first five that may reach the best score; lines with no word
    // found score at most 7, which only matters while no line has two words.
    const auto for_each_in_play = [&](auto&& visit) {
        if (indexed) {
            for_each_touched([&](std::uint32_t line) {
                if (line >= first_plain && hits_[line] >= least_hits) {
                    visit(line, base_score(line));
                }
            });
        }
        if (most_hits <= 1 && !subject.empty()) {
            for (std::uint32_t line : subject_lines()) {
                if (line >= first_plain && hits_[line] == 0) {
                    visit(line, base_score(line));
                }
            }
        }
        if (most_hits == 0) {
            for (std::uint32_t line : boosted_lines()) {
                if (line >= first_plain) {
                    visit(line, base_score(line)); // may repeat a subject line; candidates drop duplicates
                }
            }
        }
    };
    for_each_in_play([&](std::uint32_t line, std::int32_t base) {
        best_base = std::max(best_base, base);
        if (base >= best_base - 7) {
            near_best_.push_back({line, base});
        }
    });

    biggest_ = 1;
    candidates_.clear();
    const auto offer = [&](std::uint32_t line, std::int32_t score) {
        if (score > biggest_) {
            biggest_ = score;
            candidates_.clear();
        }
        if (score == biggest_) {
            candidates_.push_back({line, score});
        }
    };
    for (const auto& [line, base] : near_best_) {
        if (base < best_base - 7) {
            continue;
        }
        const std::string_view text = in.memory[line];
        const std::int32_t boost = text.find("$v") != std::string_view::npos ? 1 : 0;
        // The subject itself and all five track entries, which hold it by now.
        offer(line, base + boost + (padded_contains(text, subject) ? 6 : 0));
    }
    for (std::uint32_t line = 0; line < first_plain; ++line) {
        const SubjectTrack now = shifted(before, subject, line + 1);
        std::int32_t score = base_score(line) + (in.memory[line].find("$v") != std::string_view::npos ? 1 : 0);
        for (std::size_t k = 0; k < now.size(); ++k) {
            // Entry 0 holds the current subject, which counts once as the subject itself.
            score += padded_contains(in.memory[line], now[k]) ? 1 : 0;
        }
        offer(line, score);
    }
    std::sort(candidates_.begin(), candidates_.end());
    candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
    for (const auto& [line, score] : candidates_) {
        const std::string_view text = in.memory[line];
        result.candidates.emplace_back(text);
        std::string entry(text);
        entry += ' ';
        entry += std::to_string(score);
        result.trace.push_back(std::move(entry));
    }

    // A scan counts words on every line and marks none of them.
    if (!indexed) {
        hits_.clear_all();
    } else {
        for_each_touched([&](std::uint32_t line) { hits_.clear(line); });
        std::fill(touched_.begin(), touched_.end(), 0);
    }
    result.track = shifted(before, subject, total);
    return result;
}

} // namespace vessa
