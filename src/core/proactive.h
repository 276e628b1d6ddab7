#pragma once

#include <string>
#include <string_view>

namespace vessa {

/// Returns the greeting for an hour of the local clock (0-23).
std::string greeting_for_hour(int hour);

/// Returns the random message a pool line gives: the line without its head, trimmed, capitalised, "." appended.
std::string random_message_text(std::string_view line);

} // namespace vessa
