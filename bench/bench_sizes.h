#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::bench {

/// Keeps the sizes whose label is listed in VESSA_BENCH_SIZES (comma-separated, e.g. "100k,1M"); all when unset.
template <class Size, class LabelOf> void keep_chosen_sizes(std::vector<Size>& sizes, LabelOf label_of) {
    const char* chosen = std::getenv("VESSA_BENCH_SIZES");
    if (chosen == nullptr) {
        return;
    }
    std::vector<std::string_view> labels;
    for (std::string_view rest = chosen; !rest.empty();) {
        const auto comma = rest.find(',');
        labels.push_back(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    std::erase_if(sizes, [&](const Size& size) {
        return std::find(labels.begin(), labels.end(), std::string_view(label_of(size))) == labels.end();
    });
}

} // namespace vessa::bench
