// Two turns over a small memory, each from the typed text to the learned line, with the scorer checked against the
// scoring rules followed literally: the first turn reads every line, as after a load, the second uses the word index.
// Input lines: the typed text, the subject, the replacement lines (split at tabs), then the memory; the input's length
// modulo 4 says how many memory lines count as learned.

#include "fuzz_support.h"

#include "core/compose.h"
#include "core/error.h"
#include "core/memory_store.h"
#include "core/normalise.h"
#include "core/proactive.h"
#include "core/replacements.h"
#include "core/scorer.h"
#include "core/text.h"
#include "reference_scorer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace vessa;

namespace {

// Small inputs keep a run fast enough to search: the literal scorer costs lines times words times line length, and
// the memories and inputs that matter here fit in a few kilobytes. Likewise the replacement pairs may add only a
// little before the turn fails the way it fails at its real limit; the core tests hold the real limit.
constexpr std::size_t kLargestInput = 1 << 12;
constexpr std::size_t kReplacementGrowth = 1 << 11;

std::vector<std::string> cut(std::string_view text, char at) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(at, start);
        pieces.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

void check_picture_name(std::string_view name) {
    if (const auto file = safe_picture_name(name)) {
        FUZZ_CHECK(*file == std::string(name) + ".jpg");
        FUZZ_CHECK(file->find('/') == std::string::npos && file->find('\0') == std::string::npos);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kLargestInput) {
        return 0;
    }
    std::vector<std::string> parts = cut(std::string_view(reinterpret_cast<const char*>(data), size), '\n');
    parts.resize(std::max<std::size_t>(parts.size(), 3));
    const std::string typed = parts[0];
    std::string subject = parts[1];
    const Replacements replacements =
        make_replacements(parts[2] == "" ? std::vector<std::string>{} : cut(parts[2], '\t'));
    std::vector<std::string> lines(parts.begin() + 3, parts.end());
    MemoryStore store;
    for (const std::string& line : lines) {
        store.append(line);
    }
    const auto loaded = static_cast<std::int32_t>(lines.size() - std::min<std::size_t>(lines.size(), size % 4));

    Scorer scorer;
    SubjectTrack track;
    SubjectTrack reference_track;
    for (int turn = 0; turn < 2; ++turn) {
        if (turn == 1) {
            scorer.prepare(store, loaded);
        }
        std::string input;
        try {
            input = normalise_input(typed, replacements, kReplacementGrowth);
        } catch (const Error& e) {
            FUZZ_CHECK(std::string_view(e.what()).starts_with("The replacements grow the input by more than"));
            return 0;
        }
        FUZZ_CHECK(input.size() >= 2 && input.front() == ' ' && input.back() == ' ');
        if (is_picture_request(input)) {
            remove_picture_phrases(input);
            input = std::string(trim(input));
            check_picture_name(input);
        }

        const ScoreResult scored = scorer.score({store, loaded, subject, track}, input);
        const auto reference = test::reference_score(lines, loaded, input, subject, reference_track);
        FUZZ_CHECK(scored.candidates == reference.candidates);
        FUZZ_CHECK(scored.trace == reference.trace);
        FUZZ_CHECK(scorer.biggest() == reference.biggest);
        FUZZ_CHECK(scored.track == reference.track);
        track = scored.track;
        reference_track = reference.track;
        const std::vector<std::string>& results = scored.candidates;

        std::string reply = "I am not sure";
        if (!results.empty()) {
            const std::string chosen(trim(results[(size + static_cast<std::size_t>(turn)) % results.size()]));
            const std::string_view head = head_of(chosen);
            FUZZ_CHECK(chosen.starts_with(head));
            reply = reply_text(chosen);
            FUZZ_CHECK(trim(reply) == reply);
            if (const auto name = picture_tag(head)) {
                check_picture_name(*name);
            }
            if (auto tag = subject_tag(head)) {
                FUZZ_CHECK(tag->ends_with(".sbj"));
                subject = std::move(*tag);
            }
            FUZZ_CHECK(!random_message_text(chosen).empty());
        }
        const std::string shown = shown_reply(reply);
        FUZZ_CHECK(shown.ends_with('.'));
        const std::string final_text = final_reply(shown);
        FUZZ_CHECK(final_text.find_first_of("?!ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos);
        // The replacements see the input as the scorer read it, with a space after it.
        std::string learned_input = input + ' ';
        lower_ascii(learned_input);
        try {
            apply_replacements(learned_input, replacements, kReplacementGrowth);
        } catch (const Error& e) {
            FUZZ_CHECK(std::string_view(e.what()).starts_with("The replacements grow the input by more than"));
            return 0;
        }
        const std::string learned = learned_line(learned_input, final_text);
        FUZZ_CHECK(learned.find(" ~ ") != std::string::npos);
        FUZZ_CHECK(log_line(typed, final_text).ends_with("\r\n"));
        store.append(learned);
        lines.push_back(learned);
    }
    return 0;
}
