#include "proactive.h"

#include "compose.h"

namespace vessa {

std::string greeting_for_hour(int hour) {
    if (hour >= 1 && hour <= 11) {
        return "Good morning.";
    }
    if (hour >= 12 && hour <= 17) {
        return "Good afternoon.";
    }
    // Midnight to one o'clock is still the evening for someone who is up chatting.
    return "Good evening. ";
}

std::string random_message_text(std::string_view line) {
    return shown_reply(reply_text(line));
}

} // namespace vessa
