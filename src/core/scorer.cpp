#include "scorer.h"

#include "text.h"

#include <algorithm>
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

} // namespace

void Scorer::score(const ScoreInput& in, std::string& input, SubjectTrack& track, std::vector<std::string>& results,
                   std::vector<std::string>& trace) {
    results.clear();
    trace.push_back("processsing " + input);
    input.push_back(' ');

    const std::size_t total = in.data.size();
    // Only loaded lines can become candidates; a failed load may have left fewer lines than were counted.
    const std::size_t loaded = std::min<std::size_t>(static_cast<std::size_t>(std::max(in.loaded_lines, 0)), total);
    index_.ensure(in.data, loaded);
    if (hits_.size() != loaded) {
        hits_.assign(loaded, 0);
    }

    // Words of the input with how often each occurs: every occurrence scores.
    std::unordered_map<std::string_view, std::uint32_t> words;
    {
        std::size_t start = 0;
        for (std::size_t i = 0; i < input.size(); ++i) {
            if (input[i] == ' ') {
                const std::string_view word = trim(std::string_view(input).substr(start, i - start));
                if (!word.empty()) {
                    ++words[word];
                }
                start = i + 1;
            }
        }
    }
    touched_.clear();
    std::uint32_t most_hits = 0;
    for (const auto& [word, count] : words) {
        const std::uint32_t id = index_.find_word(word);
        if (id == MemoryIndex::kNoWord) {
            continue;
        }
        index_.for_each_line_with(id, [&, count = count](std::uint32_t line) {
            if (hits_[line] == 0) {
                touched_.push_back(line);
            }
            hits_[line] += count;
            most_hits = std::max(most_hits, hits_[line]);
        });
    }

    const SubjectTrack before = track;
    const std::string_view subject = in.subject;
    const auto input_length = static_cast<std::int64_t>(input.size());

    // Lines that can reach the best score: a line with k words found scores between 10k - 5 and 10k + 7, so with
    // two or more words somewhere only lines one word short of the most can tie; otherwise the bonus lines count.
    // Lines 0 to 4 see an older subject track, so they are always scored in full.
    const std::size_t first_plain = std::min<std::size_t>(loaded, 5);
    const auto base_score = [&](std::uint32_t i) {
        const std::int64_t difference = input_length - index_.match_length(i);
        return static_cast<std::int32_t>(hits_[i]) * kWordPoints -
               ((difference > 1 || difference < -1) ? kLengthPenalty : 0);
    };
    const std::uint32_t least_hits = most_hits >= 1 ? most_hits - 1 : 0;
    // Calls visit(line, base) for every line after the first five that may reach the best score; lines with no word
    // found score at most 7, which only matters while no line has two words.
    const auto for_each_in_play = [&](auto&& visit) {
        for (std::uint32_t line : touched_) {
            if (line >= first_plain && hits_[line] >= least_hits) {
                visit(line, base_score(line));
            }
        }
        if (most_hits <= 1 && !subject.empty()) {
            for (std::uint32_t line : index_.lines_containing(in.data, std::string(subject))) {
                if (line >= first_plain && hits_[line] == 0) {
                    visit(line, base_score(line));
                }
            }
        }
        if (most_hits == 0) {
            for (std::uint32_t line : index_.boosted_lines()) {
                if (line >= first_plain) {
                    visit(line, base_score(line)); // may repeat a subject line; candidates drop duplicates
                }
            }
        }
    };
    // Bonuses add at most 7, so only lines within 7 of the best base score need them; one pass keeps those that
    // are near the best so far, and the final best sorts out the rest.
    std::int32_t best_base = INT32_MIN;
    near_best_.clear();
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
        const std::string_view text = in.data[line];
        const std::int32_t boost = text.find("$v") != std::string_view::npos ? 1 : 0;
        // The subject itself and all five track entries, which hold it by now.
        offer(line, base + boost + (padded_contains(text, subject) ? 6 : 0));
    }
    for (std::uint32_t line = 0; line < first_plain; ++line) {
        const SubjectTrack now = shifted(before, subject, line + 1);
        std::int32_t score = base_score(line) + (in.data[line].find("$v") != std::string_view::npos ? 1 : 0);
        for (std::size_t k = 0; k < now.size(); ++k) {
            // Entry 0 holds the current subject, which counts once as the subject itself.
            score += padded_contains(in.data[line], now[k]) ? 1 : 0;
        }
        offer(line, score);
    }
    std::sort(candidates_.begin(), candidates_.end());
    candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
    for (const auto& [line, score] : candidates_) {
        const std::string_view text = in.data[line];
        results.emplace_back(text);
        std::string entry(text);
        entry += ' ';
        entry += std::to_string(score);
        trace.push_back(std::move(entry));
    }

    for (std::uint32_t line : touched_) {
        hits_[line] = 0;
    }
    track = shifted(before, subject, total);
}

} // namespace vessa
