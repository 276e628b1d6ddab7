/*
 * Splits a memory line at its first "~" into head and reply, reads the picture and subject tags
 * out of the head, and builds the texts that are shown, learned and logged. The functions share no
 * state. The period that shown_reply appends is taken off again by final_reply.
 */
#include "compose.h"

#include "text.h"

namespace vessa {

std::string_view head_of(std::string_view line) {
    const std::size_t tilde = line.find('~');
    return tilde == std::string_view::npos ? std::string_view() : line.substr(0, tilde + 1);
}

std::string reply_text(std::string_view line) {
    const std::string without_head = remove_all(line, head_of(line));
    return std::string(trim(without_head));
}

namespace {

// The text from the first start marker up to the first end marker; empty when the end marker is missing or earlier.
std::string_view tag_body(std::string_view head, std::size_t start, std::string_view end_marker) {
    const std::size_t end = head.find(end_marker);
    if (end == std::string_view::npos || end <= start) {
        return {};
    }
    return head.substr(start, end - start);
}

} // namespace

std::optional<std::string> picture_tag(std::string_view head) {
    const std::size_t start = head.find("p=");
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string name = remove_all(tag_body(head, start, ".jpg"), "p=");
    return std::string(trim(name));
}

std::optional<std::string> subject_tag(std::string_view head) {
    const std::size_t start = head.find("s=");
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    // The body stops before the marker, so "s=topic2.sbj ~" gives "s=topic2" and the marker is put
    // back. With no ".sbj" after the tag the body is empty and the result is just ".sbj", not
    // nullopt.
    std::string subject(tag_body(head, start, ".sbj"));
    subject += ".sbj";
    return subject;
}

std::string shown_reply(std::string_view reply) {
    std::string shown = upper_first(reply);
    shown += '.';
    return shown;
}

std::string final_reply(std::string_view shown) {
    std::string text(shown);
    // Pairs go before single marks, so a period leaves together with the mark it follows: "Who?."
    // becomes "Who".
    for (std::string_view mark : {"..", "?.", "!.", "?", "!"}) {
        replace_all(text, mark, {});
    }
    // A lone closing period matches no mark above: "Hello." ends as "hello", while single periods
    // inside the text stay.
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    lower_ascii(text);
    return text;
}

std::string learned_line(std::string_view input, std::string_view final_reply) {
    std::string line(trim(input));
    line += " ~ ";
    line += trim(final_reply);
    return line;
}

std::string log_line(std::string_view box_text, std::string_view final_reply) {
    std::string line = "user input:=  ";
    line += box_text;
    line += "   bots response:= ";
    line += final_reply;
    line += "\r\n";
    return line;
}

} // namespace vessa
