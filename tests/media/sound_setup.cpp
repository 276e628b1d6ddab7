#include "sound_setup.h"

#include <cstdlib>

namespace vessa::test {

SoundSetup& SoundSetup::instance() {
    static SoundSetup setup;
    return setup;
}

void SoundSetup::use_silent_device() {
    setenv("ALSA_CONFIG_PATH", silent_.c_str(), 1);
}

void SoundSetup::use_missing_device() {
    setenv("ALSA_CONFIG_PATH", missing_.c_str(), 1);
}

SoundSetup::SoundSetup() : silent_(dir_ / "silent.conf"), missing_(dir_ / "missing.conf") {
    setenv("PULSE_SERVER", (dir_ / "no-such-server").c_str(), 1);
    write_bytes(silent_, "pcm.!default { type null }\n");
    write_bytes(missing_, "pcm.!default { type hw card 31 }\n");
    use_missing_device();
}

} // namespace vessa::test

// The sound library behind espeak-ng never frees the parameter block of an ALSA device it opened; a sanitised
// run would otherwise fail at exit on a leak that is none of ours. Without a sanitizer nothing calls this.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:snd_pcm_hw_params_malloc\n";
}
