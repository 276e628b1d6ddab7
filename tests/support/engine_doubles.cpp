/*
 * Keeps a log of what a turn asked for; each request is recorded before it is answered or made to
 * fail.
 */
#include "engine_doubles.h"

#include "core/error.h"

namespace vessa::test {

void RecordingHooks::load_picture(const std::string& file) {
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
    // A queued 7 with bound 5 gives 2.
    return value % bound;
}

} // namespace vessa::test
