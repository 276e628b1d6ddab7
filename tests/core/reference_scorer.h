#pragma once

#include "core/scorer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The scoring rules followed literally, one padded line at a time: the oracle the indexed scorer must agree with.
namespace vessa::test {

struct ReferenceResult {
    std::vector<std::int32_t> scores; // one per line of the memory
    std::int32_t biggest = 1;
    std::vector<std::string> candidates;
    std::vector<std::string> trace;
    SubjectTrack track; // shifted once per line
};

/// Scores lines exactly as the rules read, the input followed by a space, the track shifted once per line.
ReferenceResult reference_score(const std::vector<std::string>& lines, std::int32_t loaded, std::string_view input,
                                const std::string& subject, const SubjectTrack& track);

} // namespace vessa::test
