// The replacement pass over a typed input against its literal reading, with the limit on what the pairs may add: the
// pairs apply in file order, each replacing every occurrence left to right; a pair that matches and grows the text
// counts its growth, nothing else counts, and the first pair that takes the total past the limit stops the pass with
// an error naming it. The first two input bytes give the limit, the next line is the text, every further line a pair.

#include "fuzz_support.h"

#include "core/error.h"
#include "core/replacements.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace vessa;

namespace {

constexpr std::size_t kLargestInput = 1 << 12;

std::size_t occurrences(std::string_view text, std::string_view from) {
    std::size_t count = 0;
    for (std::size_t i = 0; !from.empty() && i + from.size() <= text.size();) {
        if (text.substr(i, from.size()) == from) {
            ++count;
            i += from.size();
        } else {
            ++i;
        }
    }
    return count;
}

std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (!from.empty() && text.substr(i, from.size()) == from) {
            out += to;
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

struct Outcome {
    std::string text;
    std::optional<std::size_t> failed_line; // 1-based
};

Outcome literal_pass(std::string text, const std::vector<std::string>& lines, std::size_t limit) {
    std::size_t grown = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t at = line.find(" = ");
        const std::string_view from = at == std::string_view::npos ? std::string_view() : line.substr(0, at);
        const std::string_view to =
            at == std::string_view::npos ? (line.size() > 2 ? line.substr(2) : "") : line.substr(at + 3);
        if (to.size() > from.size()) {
            grown += occurrences(text, from) * (to.size() - from.size());
        }
        if (grown > limit) {
            return {text, i + 1};
        }
        text = replaced(text, from, to);
    }
    return {text, std::nullopt};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > kLargestInput) {
        return 0;
    }
    const std::size_t limit = (std::size_t{data[0]} | std::size_t{data[1]} << 8) & 0x3FFF;
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::vector<std::string_view> pieces = fuzz::pieces_at_lf(input);
    std::vector<std::string> lines(pieces.begin(), pieces.end());
    const std::string text = lines.front();
    lines.erase(lines.begin());
    const Replacements pairs = make_replacements(lines);

    const Outcome expected = literal_pass(text, lines, limit);
    std::string applied = text;
    std::string error;
    try {
        apply_replacements(applied, pairs, limit);
    } catch (const Error& e) {
        error = e.what();
    }
    if (!expected.failed_line) {
        FUZZ_CHECK(error.empty());
        FUZZ_CHECK(applied == expected.text);
        // Within so small a limit the real one changes nothing.
        std::string again = text;
        apply_replacements(again, pairs);
        FUZZ_CHECK(again == expected.text);
        return 0;
    }
    // The pair is named whole, or by its first 80 bytes at most, cut before a UTF-8 continuation byte. The message
    // goes on as the error's text, which ends at a NUL byte.
    const std::string& line = lines[*expected.failed_line - 1];
    std::string shown = line;
    if (line.size() > 80) {
        std::size_t cut = 80;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        shown = line.substr(0, cut) + "...";
    }
    const std::string message = "The replacements grow the input by more than " + std::to_string(limit) +
                                " bytes at line " + std::to_string(*expected.failed_line) + " of replacements.txt (\"" +
                                shown + "\")";
    FUZZ_CHECK(error == message.substr(0, message.find('\0')));
    return 0;
}
