#pragma once

#include <stdexcept>
#include <string>

namespace vessa {

/// The one failure type of the engine: its message is what the error box shows.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vessa
