/*
 * Plays the window's side of a chat turn and supplies chosen random draws, keeping a record of
 * both for tests to compare.
 */
#include "engine_doubles.h"

#include "core/error.h"

namespace vessa::test {

TurnReply RecordingWindow::type(ChatEngine& engine, std::string_view typed, Random& random) {
    const TurnInput input = engine.read_input(typed);
    if (input.asks_for_picture) {
        ++events;
        if (input.picture) {
            load_picture(*input.picture);
        }
    }
    TurnReply reply = engine.answer(input, random);
    traced.insert(traced.end(), reply.trace.begin(), reply.trace.end());
    if (reply.picture) {
        // A throw here leaves the trace recorded, but the reply is neither shown nor learned.
        load_picture(*reply.picture);
    }
    shown.push_back(reply.shown);
    engine.learn(input, reply);
    return reply;
}

void RecordingWindow::load_picture(const std::string& file) {
    pictures.push_back(file);
    if (fail_pictures) {
        throw Error("Not a JPEG file: starts with 0x89 0x50");
    }
}

std::uint32_t SequenceRandom::below(std::uint32_t bound) {
    bounds.push_back(bound);
    if (values.empty()) {
        return 0;
    }
    const std::uint32_t value = values.front();
    values.pop_front();
    // With values 30 and 5 and a bound of 24, the draws are 6, 5, then 0.
    return value % bound;
}

} // namespace vessa::test
