#pragma once

#include "jpeg_writer.h"

#include <filesystem>

// Steers the speech engine's sound output through ALSA's own configuration: one file whose default device swallows
// everything and one whose default device does not exist. A sound server on a developer's desktop is shut out, so
// the tests stay silent and behave the same as on a machine without a sound card.
namespace vessa::test {

class SoundSetup {
public:
    /// Returns the one setup of the test program, creating it (with the missing device chosen) on first use.
    static SoundSetup& instance();
    /// Makes the next opening of the sound card find a device that accepts and drops all sound.
    void use_silent_device();
    /// Makes the next opening of the sound card fail as on a machine without one.
    void use_missing_device();

private:
    SoundSetup();

    TempFolder dir_{"vessa-media"};
    std::filesystem::path silent_;
    std::filesystem::path missing_;
};

} // namespace vessa::test
