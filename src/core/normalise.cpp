#include "normalise.h"

#include "text.h"

#include <array>

namespace vessa {

std::string normalise_input(std::string_view typed, const Replacements& pairs, std::size_t max_growth) {
    std::string input(typed);
    lower_ascii(input);
    input = std::string(trim(input));
    apply_replacements(input, pairs, max_growth);
    halve_space_runs(input);
    std::string padded;
    const std::string_view core = trim(input);
    padded.reserve(core.size() + 2);
    padded.push_back(' ');
    padded.append(core);
    padded.push_back(' ');
    return padded;
}

bool is_picture_request(std::string_view input) {
    return contains(input, "show me") || contains(input, "can i see");
}

void remove_picture_phrases(std::string& input) {
    static constexpr std::array<std::string_view, 8> kPhrases = {
        "show me your",   "show me an ",   "show me a ",   "show me",
        "can i see your", "can i see an ", "can i see a ", "can i see ",
    };
    for (std::string_view phrase : kPhrases) {
        replace_all(input, phrase, {});
    }
}

std::optional<std::string> safe_picture_name(std::string_view name) {
    // A picture is a plain file of the current directory; a separator or a NUL could name another place. "." and
    // ".." cannot: with ".jpg" appended they are the files "..jpg" and "...jpg".
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(name) + ".jpg";
}

} // namespace vessa
