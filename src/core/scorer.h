#pragma once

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

/// What one scoring pass reads and writes.
struct ScoreInput {
    const MemoryStore& data;
    std::int32_t loaded_lines; // NUMOFLINES: only lines below it can become candidates
    std::string_view subject;  // SUBJECTS
};

/// Scores the memory against a working input and collects the best lines; an index keeps it far below a linear scan.
class Scorer {
public:
    /// Scores every line for input (which gains its trailing space), updates track, fills results and trace
    /// with the candidates in memory order, exactly as the line-by-line rules define.
    void score(const ScoreInput& in, std::string& input, SubjectTrack& track, std::vector<std::string>& results,
               std::vector<std::string>& trace);

    /// Returns the best score of the last pass (never below 1).
    std::int32_t biggest() const { return biggest_; }

    /// Builds the index for the loaded lines now rather than at the first turn.
    void prepare(const MemoryStore& data, std::int32_t loaded_lines) { index_.ensure(data, loaded_lines); }

    /// Returns the bytes the index holds, for memory accounting.
    std::size_t index_bytes() const { return index_.bytes(); }

    /// Returns how many times the index was built, for tests.
    std::uint64_t index_builds() const { return index_.builds(); }

private:
    MemoryIndex index_;
    std::vector<std::uint32_t> hits_;    // per loaded line: input words found in its match text
    std::vector<std::uint32_t> touched_; // lines whose hits_ entry is not zero
    struct Scored {
        std::uint32_t line;
        std::int32_t score;
        friend auto operator<=>(const Scored&, const Scored&) = default;
    };
    std::vector<Scored> near_best_;  // lines within reach of the best score before bonuses, with that score
    std::vector<Scored> candidates_; // lines with the best score so far
    std::int32_t biggest_ = 1;
};

} // namespace vessa
