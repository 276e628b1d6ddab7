#pragma once

#include <optional>
#include <string>
#include <string_view>

// The pieces of a reply: cutting a memory line, the shown and final forms, the learned line and the log line.
namespace vessa {

/// Returns the head of a line: its text up to and including the first "~", or nothing when it has none.
std::string_view head_of(std::string_view line);

/// Returns the line with every occurrence of its head removed, trimmed.
std::string reply_text(std::string_view line);

/// Returns the picture name a head's "p=" tag gives ("p=" removed, trimmed, without ".jpg"), if it has one.
std::optional<std::string> picture_tag(std::string_view head);

/// Returns the subject a head's "s=" tag sets ("s=" kept, ".sbj" appended), if it has one.
std::optional<std::string> subject_tag(std::string_view head);

/// Returns the shown form of a reply: first code point upper-cased, "." appended.
std::string shown_reply(std::string_view reply);

/// Returns the final form of a shown reply: sentence punctuation stripped, ASCII lower-cased.
std::string final_reply(std::string_view shown);

/// Returns the learned memory line: input trimmed, " ~ ", reply trimmed.
std::string learned_line(std::string_view input, std::string_view final_reply);

/// Returns the log line for a turn, CR LF included.
std::string log_line(std::string_view box_text, std::string_view final_reply);

} // namespace vessa
