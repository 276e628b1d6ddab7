#include "replacements.h"

#include "text.h"

namespace vessa {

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
        replace_all(text, pairs.left[i], pairs.right[i]);
    }
}

} // namespace vessa
