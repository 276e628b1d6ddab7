// One replacement line and a text to apply it to: the input up to its first line feed is the line, the rest the
// text. The split must account for every byte, and applying the pair must match a literal left-to-right reading.

#include "fuzz_support.h"

#include "core/replacements.h"
#include "core/text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace vessa;

namespace {

// Every occurrence of from, left to right, each search starting after the previous occurrence.
std::string replaced_literally(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return std::string(text);
    }
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.substr(i, from.size()) == from) {
            out += to;
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t feed = input.find('\n');
    const std::string_view line = input.substr(0, feed);
    const std::string_view text = feed == std::string_view::npos ? std::string_view() : input.substr(feed + 1);

    const auto [left, right] = split_replacement(line);
    if (const std::size_t at = line.find(" = "); at != std::string_view::npos) {
        FUZZ_CHECK(left + " = " + right == line);
        FUZZ_CHECK(left.size() == at);
        FUZZ_CHECK(left.find(" = ") == std::string::npos);
        FUZZ_CHECK(left.size() + 3 + right.size() == line.size());
    } else {
        FUZZ_CHECK(left.empty());
        FUZZ_CHECK(right == (line.size() > 2 ? line.substr(2) : std::string_view()));
    }

    const Replacements pairs = make_replacements({std::string(line), std::string(line)});
    FUZZ_CHECK(pairs.lines.size() == 2 && pairs.left.size() == 2 && pairs.right.size() == 2);
    FUZZ_CHECK(pairs.left[0] == left && pairs.right[0] == right);

    // Growth past the limit of replacing is refused with an error; the tests of bad input cover that.
    if (text.size() * (line.size() + 1) >= (std::size_t{16} << 20)) {
        return 0;
    }
    // One pair grows the text by at most its own size times the growth of each occurrence: "a = aa" doubles it.
    std::string applied(text);
    apply_replacements(applied, make_replacements({std::string(line)}));
    const std::string once = replaced_literally(text, left, right);
    FUZZ_CHECK(applied == once);
    if (!left.empty()) {
        const std::size_t growth = right.size() > left.size() ? right.size() - left.size() : 0;
        FUZZ_CHECK(once.size() <= text.size() + (text.size() / left.size()) * growth);
    }
    return 0;
}
