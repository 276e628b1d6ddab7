#include "replacements.h"

#include "error.h"
#include "text.h"

namespace vessa {

namespace {

// Bytes of a pair shown in the error: enough to recognise it, without pasting a huge line into the error box.
constexpr std::size_t kShownPairBytes = 80;

// How many bytes text grows by once every occurrence of from is replaced by to, counted without building it.
std::size_t growth_of(const std::string& text, std::string_view from, std::string_view to) {
    if (from.empty() || to.size() <= from.size()) {
        return 0;
    }
    std::size_t count = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + from.size())) {
        ++count;
    }
    return count * (to.size() - from.size());
}

// The start of a replacement line, cut so that no UTF-8 sequence is split.
std::string shown_pair(std::string_view line) {
    if (line.size() <= kShownPairBytes) {
        return std::string(line);
    }
    std::size_t cut = kShownPairBytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string(line.substr(0, cut)) + "...";
}

} // namespace

std::pair<std::string, std::string> split_replacement(std::string_view line) {
    const std::size_t at = line.find(" = ");
    if (at == std::string_view::npos) {
        // Without " = " the position counts as 0: no left side, and the right side loses two characters.
        return {std::string(), line.size() > 2 ? std::string(line.substr(2)) : std::string()};
    }
    return {std::string(line.substr(0, at)), std::string(line.substr(at + 3))};
}

Replacements make_replacements(std::vector<std::string> lines) {
    Replacements pairs;
    pairs.left.reserve(lines.size());
    pairs.right.reserve(lines.size());
    for (const std::string& line : lines) {
        auto [left, right] = split_replacement(line);
        pairs.left.push_back(std::move(left));
        pairs.right.push_back(std::move(right));
    }
    pairs.lines = std::move(lines);
    return pairs;
}

// Pairs that feed on their own output ("a = aa", many lines of it) grow the input exponentially; once the pairs have
// added max_growth bytes a turn fails with an error rather than exhausting the memory. Only growth counts, so an
// input of any length passes pairs that leave it alone or shorten it, and no typed input comes near the limit.
void apply_replacements(std::string& text, const Replacements& pairs, std::size_t max_growth) {
    std::size_t grown = 0;
    for (std::size_t i = 0; i < pairs.lines.size(); ++i) {
        grown += growth_of(text, pairs.left[i], pairs.right[i]);
        if (grown > max_growth) {
            throw Error("The replacements grow the input by more than " + std::to_string(max_growth) +
                        " bytes at line " + std::to_string(i + 1) + " of replacements.txt (\"" +
                        shown_pair(pairs.lines[i]) + "\")");
        }
        replace_all(text, pairs.left[i], pairs.right[i]);
    }
}

} // namespace vessa
