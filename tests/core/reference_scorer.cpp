/*
 * Scores each line against the input and the subject with plain substring searches, then collects
 * the lines that tie for the highest score. The subject track carries over from line to line, so a
 * score depends on the line's position and the lines must be visited in order. Each line gets a
 * score, but only the first loaded ones can become candidates.
 */
#include "reference_scorer.h"

namespace vessa::test {

namespace {

// A plain loop rather than std::string::find: under the fuzzer, every memcmp that find makes is recorded as a
// comparison to learn from, which made this oracle cost ten times the code it checks.
bool has(const std::string& text, const std::string& needle) {
    // An empty needle matches nothing, unlike with find, so an empty subject or track slot adds no
    // point.
    if (needle.empty() || needle.size() > text.size()) {
        return false;
    }
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
        std::size_t k = 0;
        while (k < needle.size() && text[at + k] == needle[k]) {
            ++k;
        }
        if (k == needle.size()) {
            return true;
        }
    }
    return false;
}

std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Without the cast, bytes from 0x80 up could be negative as char and be trimmed as blanks.
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) {
        --end;
    }
    return text.substr(begin, end - begin);
}

} // namespace

ReferenceResult reference_score(const std::vector<std::string>& lines, std::int32_t loaded, std::string_view input,
                                const std::string& subject, const SubjectTrack& track_before) {
    ReferenceResult out;
    out.trace.push_back("processsing " + std::string(input));
    const std::string spaced = std::string(input) + " ";
    SubjectTrack& track = out.track;
    track = track_before;
    out.scores.assign(lines.size(), 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string padded = " " + lines[i] + " ";
        std::int32_t score = 0;
        if (has(padded, "$v")) {
            score += 1;
        }
        if (has(padded, subject)) {
            score += 1;
        }
        // Moves from the top down so no slot is overwritten before it is copied. From the sixth
        // line on, slots 1 to 5 all hold subject, so a line containing it gets 1 + 5 points from
        // it.
        for (int k = 5; k >= 1; --k) {
            track[k] = track[k - 1];
        }
        track[0] = subject;
        for (int k = 1; k <= 5; ++k) {
            if (has(padded, track[k])) {
                score += 1;
            }
        }
        std::string match;
        if (std::size_t at = padded.find(" s="); at != std::string::npos) {
            // Keeps the space before the marker so the last word is still bounded: "hi ~ yo" gives
            // " hi ".
            match = padded.substr(0, at + 1);
        } else if (std::size_t tilde = padded.find(" ~ "); tilde != std::string::npos) {
            match = padded.substr(0, tilde + 1);
        }
        std::string current;
        // The space added to the input flushes its last word; a repeated word scores each time.
        for (char c : spaced) {
            if (c != ' ') {
                current += c;
                continue;
            }
            const std::string word = trimmed(current);
            if (!word.empty() && has(match, " " + word + " ")) {
                score += 10;
            }
            current.clear();
        }
        // Signed, as match may be longer: "hi " against " hi " gives -1, which costs nothing.
        const auto difference = static_cast<std::int64_t>(spaced.size()) - static_cast<std::int64_t>(match.size());
        if (difference > 1) {
            score -= 5;
        } else if (difference < -1) {
            score -= 5;
        }
        out.scores[i] = score;
    }
    const auto bound = std::min<std::size_t>(static_cast<std::size_t>(std::max(loaded, 0)), lines.size());
    for (std::size_t i = 0; i < bound; ++i) {
        // biggest starts at 1, so when no line reaches 1 there are no candidates.
        if (out.scores[i] >= out.biggest) {
            out.biggest = out.scores[i];
        }
    }
    for (std::size_t i = 0; i < bound; ++i) {
        if (out.scores[i] == out.biggest) {
            out.candidates.push_back(lines[i]);
            out.trace.push_back(lines[i] + " " + std::to_string(out.scores[i]));
        }
    }
    return out;
}

} // namespace vessa::test
