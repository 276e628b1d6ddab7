#pragma once

#include "hit_counts.h"
#include "memory_index.h"
#include "memory_store.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vessa {

/// The subject track: six recent subjects, shifted once per scored line.
using SubjectTrack = std::array<std::string, 6>;

/// What one scoring pass reads.
struct ScoreInput {
    const MemoryStore& memory;
    std::int32_t loaded_lines; // only lines below it can become candidates
    std::string_view subject;  // the current subject ("s=....sbj"), empty when there is none
    const SubjectTrack& track; // as the pass before left it
};

/// What one scoring pass found.
struct ScoreResult {
    std::vector<std::string> candidates; // the lines with the best score, in memory order
    std::vector<std::string> trace;      // the input, then each candidate followed by its score
    SubjectTrack track;                  // for the next pass
};

/// Scores the memory against a working input and collects the best lines. Once its word index is built it looks only
/// at the lines that share a word with the input; until then it reads every line, spread over the cores, so that the
/// first turn after a load need not wait for the index.
class Scorer {
public:
    /// Makes a scorer whose index build takes step_lines lines of work a step.
    explicit Scorer(std::size_t step_lines = 16384) : step_lines_(step_lines) {}

    /// Scores every line for input exactly as the line-by-line rules define; returns the candidates, the trace and
    /// the shifted track.
    ScoreResult score(const ScoreInput& in, std::string_view input);

    /// Returns the best score of the last pass (never below 1).
    std::int32_t biggest() const { return biggest_; }

    /// Builds the whole index for the loaded lines now.
    void prepare(const MemoryStore& data, std::int32_t loaded_lines) {
        index_.ensure(data, loaded_of(data, loaded_lines));
    }
    /// Takes one step (a few milliseconds at the default size) towards the index for the loaded lines; reports whether
    /// it is complete.
    bool prepare_step(const MemoryStore& data, std::int32_t loaded_lines);

    /// Reports whether a turn over these loaded lines would use the index.
    bool index_ready(const MemoryStore& data, std::int32_t loaded_lines) {
        return index_.ready(data, loaded_of(data, loaded_lines));
    }

    /// Returns the bytes the index holds, for memory accounting.
    std::size_t index_bytes() const { return index_.bytes(); }

    /// Returns how many times the index was built, for tests.
    std::uint64_t index_builds() const { return index_.builds(); }

private:
    struct Words;
    static std::size_t loaded_of(const MemoryStore& data, std::int32_t loaded_lines);
    struct Scored {
        std::uint32_t line;
        std::int32_t score;
        friend auto operator<=>(const Scored&, const Scored&) = default;
    };
    std::uint32_t scan_hits(const MemoryStore& data, std::size_t loaded, const Words& words, std::int64_t input_length,
                            std::size_t first_plain, std::int32_t& best_base);

    std::size_t step_lines_;
    MemoryIndex index_;
    HitCounts hits_; // per loaded line: input words found in its match text
    // With the index: a bit per loaded line, set where hits_ is not zero. A list of those lines would grow to four
    // bytes a line for an input with a common word; the bits take an eighth of a byte and come out in line order.
    LargeVector<std::uint64_t> touched_;
    std::vector<Scored> near_best_;  // lines within reach of the best score before bonuses, with that score
    std::vector<Scored> candidates_; // lines with the best score so far
    std::int32_t biggest_ = 1;
};

} // namespace vessa
