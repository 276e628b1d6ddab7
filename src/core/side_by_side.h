#pragma once

#include <optional>
#include <system_error>
#include <thread>

namespace vessa {

/// Runs first here and second on another thread, or both here one after the other when no thread can be started;
/// returns once both are done.
template <class First, class Second> void run_side_by_side(First&& first, Second&& second) {
    std::optional<std::jthread> helper;
    try {
        helper.emplace([&second] { second(); });
    } catch (const std::system_error&) {
        // Out of threads: the work still gets done, only not at once.
        first();
        second();
        return;
    }
    first();
}

} // namespace vessa
