#pragma once

#include <cstdint>
#include <random>

namespace vessa {

/// Source of uniform whole numbers; tests substitute their own sequence.
class Random {
public:
    virtual ~Random() = default;
    /// Returns a uniformly distributed number from 0 to bound - 1 (bound > 0).
    virtual std::uint32_t below(std::uint32_t bound) = 0;
};

/// The program's generator: one engine, seeded once.
class SeededRandom final : public Random {
public:
    /// Starts unseeded: the same sequence in every run until seed() is called.
    SeededRandom() = default;
    /// Re-seeds the generator from the given value (the clock, at start-up).
    void seed(std::uint64_t value) { engine_.seed(value); }
    /// Draws the next number from 0 to bound - 1 (bound > 0) from the engine.
    std::uint32_t below(std::uint32_t bound) override {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(engine_);
    }

private:
    std::mt19937_64 engine_;
};

} // namespace vessa
