#pragma once

// Reading back what the core holds and what it reports, in the plain types a test compares.

#include "core/memory_store.h"

#include <functional>
#include <string>
#include <vector>

namespace vessa::test {

/// Returns the lines a store holds, in order.
std::vector<std::string> lines_of(const MemoryStore& store);

/// Runs action and returns the message of the Error it throws, or "(no error)".
std::string error_message(const std::function<void()>& action);

} // namespace vessa::test
