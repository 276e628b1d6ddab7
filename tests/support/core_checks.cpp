/*
 * Turns a store's contents and a thrown Error into plain strings a test can compare; an exception
 * of another type passes through error_message to the caller.
 */
#include "core_checks.h"

#include "core/error.h"

namespace vessa::test {

std::vector<std::string> lines_of(const MemoryStore& store) {
    std::vector<std::string> lines;
    lines.reserve(store.size());
    for (std::size_t i = 0; i < store.size(); ++i) {
        lines.emplace_back(store[i]);
    }
    return lines;
}

std::string error_message(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace vessa::test
