#include "replacements.h"

#include "error.h"
#include "text.h"

namespace vessa {

namespace {

// Pairs that feed on their own output ("a = aa", many lines of it) grow the input exponentially; beyond this size a
// turn fails with an error rather than exhausting the memory. No typed input comes anywhere near it.
constexpr std::size_t kMaxReplacedSize = std::size_t{16} << 20;

// The size text has once every occurrence of from is replaced by to, counted without building it.
std::size_t size_after(const std::string& text, std::string_view from, std::string_view to) {
    if (from.empty() || to.size() <= from.size()) {
        return text.size();
    }
    std::size_t count = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + from.size())) {
        ++count;
    }
    return text.size() + count * (to.size() - from.size());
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

void apply_replacements(std::string& text, const Replacements& pairs) {
    for (std::size_t i = 0; i < pairs.lines.size(); ++i) {
        if (size_after(text, pairs.left[i], pairs.right[i]) > kMaxReplacedSize) {
            throw Error("The replacements make the input longer than " + std::to_string(kMaxReplacedSize) +
                        " bytes at line " + std::to_string(i + 1) + " of replacements.txt");
        }
        replace_all(text, pairs.left[i], pairs.right[i]);
    }
}

} // namespace vessa
