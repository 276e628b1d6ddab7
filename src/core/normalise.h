#pragma once

#include "replacements.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vessa {

/// Turns the input box's text into the padded working input: lower-cased, trimmed, replaced, spaces halved, padded;
/// throws Error when the pairs add more than max_growth bytes.
std::string normalise_input(std::string_view typed, const Replacements& pairs,
                            std::size_t max_growth = kMaxReplacementGrowth);

/// Reports whether a normalised input asks to see a picture ("show me" or "can i see" anywhere).
bool is_picture_request(std::string_view input);

/// Removes the picture-request phrases from input in their fixed order.
void remove_picture_phrases(std::string& input);

/// Returns name + ".jpg" when that is a plain file name inside the folder; names holding "/" or NUL give nothing.
std::optional<std::string> safe_picture_name(std::string_view name);

} // namespace vessa
