#pragma once

// Stand-ins for what the windows give the engine: the window's part in a turn and the random source it draws from.

#include "core/chat_engine.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::test {

/// Takes the main window's part in a turn, step by step in its order, and keeps what it would show: pictures
/// loaded, replies shown, trace lines, event pumps.
class RecordingWindow {
public:
    /// Runs a turn for the typed text and returns its reply; a picture fails to load, as a PNG does, when
    /// fail_pictures is set, which ends the turn there.
    TurnReply type(ChatEngine& engine, std::string_view typed, Random& random);

    int events = 0;
    bool fail_pictures = false;
    std::vector<std::string> pictures;
    std::vector<std::string> shown;
    std::vector<std::string> traced;

private:
    void load_picture(const std::string& file);
};

/// A random source that always draws 0, the first of whatever is drawn from.
class AlwaysZeroRandom final : public Random {
public:
    std::uint32_t below(std::uint32_t) override { return 0; }
};

/// Draws the given numbers in order (each reduced below its bound), then zeros; remembers the bounds asked for.
class SequenceRandom final : public Random {
public:
    SequenceRandom() = default;
    explicit SequenceRandom(std::deque<std::uint32_t> draws) : values(std::move(draws)) {}
    std::uint32_t below(std::uint32_t bound) override;

    std::deque<std::uint32_t> values;
    std::vector<std::uint32_t> bounds;
};

} // namespace vessa::test
