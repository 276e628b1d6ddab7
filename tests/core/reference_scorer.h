#pragma once

#include "core/scorer.h"

#include <cstdint>
#include <string>
#include <vector>

// The scoring rules followed literally, one padded line at a time: the oracle the indexed scorer must agree with.
namespace vessa::test {

struct ReferenceResult {
    std::vector<std::int32_t> scores; // one per line of the memory
    std::int32_t biggest = 1;
    std::vector<std::string> results;
    std::vector<std::string> trace;
};

/// Scores lines exactly as the rules read; input gains its trailing space and track is shifted per line.
ReferenceResult reference_score(const std::vector<std::string>& lines, std::int32_t loaded, std::string& input,
                                const std::string& subject, SubjectTrack& track);

} // namespace vessa::test
