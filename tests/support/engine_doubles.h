#pragma once

// Stand-ins for what the windows give the engine: the hooks a turn calls and the random source it draws from.

#include "core/chat_engine.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vessa::test {

/// Keeps everything a turn hands to its window: pictures asked for, replies shown, trace lines, event pumps.
class RecordingHooks final : public TurnHooks {
public:
    void process_events() override { ++events; }
    /// Records the picture; throws the decoder's error for a PNG when fail_pictures is set.
    void load_picture(const std::string& file) override;
    void show_reply(const std::string& text) override { shown.push_back(text); }
    void trace(const std::vector<std::string>& lines) override {
        traced.insert(traced.end(), lines.begin(), lines.end());
    }

    int events = 0;
    bool fail_pictures = false;
    std::vector<std::string> pictures;
    std::vector<std::string> shown;
    std::vector<std::string> traced;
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
