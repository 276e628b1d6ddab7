#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Deterministic memories that look like real ones: short prompts from a Zipf vocabulary, some tagged lines.
namespace vessa::bench {

/// Returns the bytes of a memory.txt of the given number of lines (CR LF after each), the same for every run.
std::string synthetic_memory(std::size_t lines, std::uint32_t seed = 7);

/// Returns typed inputs drawn from the same vocabulary.
std::vector<std::string> synthetic_inputs(std::size_t count, std::uint32_t seed = 11);

} // namespace vessa::bench
