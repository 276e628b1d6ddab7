// Preloaded into the program by the long-session test: time runs CLOCK_SHIM_SPEED times faster for it, so a week
// of her timers passes in minutes. Every clock the program reads moves `speed` nanoseconds per real nanosecond,
// counted from the shim's first use, and every wait of its event loop lasts 1/speed of what it asked for. The two
// halves must go together: Qt computes how long to sleep from the clock, and if only one were scaled a timer would
// either fire late by the factor or spin until the scaled clock caught up.
//
// Only what the program's main thread really uses is intercepted (strace and the libraries' imports show it):
// - clock_gettime: Qt's timers, QElapsedTimer and std::chrono read CLOCK_MONOTONIC; glib's main loop does too;
//   QDateTime and std::chrono::system_clock read CLOCK_REALTIME. The coarse, raw and boot-time variants are scaled
//   alike so that no library can see two clocks drift apart.
// - gettimeofday and time: the wall clock of older interfaces; time() gives the hour of her greeting.
// - poll: Qt 6 on Debian runs its event loop on glib, whose g_poll is poll() with a timeout in milliseconds.
// - ppoll: Qt's own event dispatcher (QT_NO_GLIB=1) waits there instead.
// Waits without a timeout (the X connection's reader thread) and waits of zero are passed on untouched.
#undef _FORTIFY_SOURCE // the fortified poll() is an inline wrapper that would clash with the definition below

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);
using Gettimeofday = int (*)(timeval*, void*);
using Ppoll = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);

constexpr std::int64_t nanosPerSecond = 1'000'000'000;
constexpr clockid_t scaledClocks[] = {CLOCK_REALTIME,        CLOCK_MONOTONIC,        CLOCK_MONOTONIC_RAW,
                                      CLOCK_REALTIME_COARSE, CLOCK_MONOTONIC_COARSE, CLOCK_BOOTTIME};
constexpr int clockSlots = 8; // clock ids 0 to 7 hold every scaled clock

ClockGettime realClockGettime = nullptr;
Gettimeofday realGettimeofday = nullptr;
Ppoll realPpoll = nullptr;
std::int64_t speed = 1;
std::int64_t origin[clockSlots] = {}; // each scaled clock's real reading when the shim started
bool isScaled[clockSlots] = {};
pthread_once_t started = PTHREAD_ONCE_INIT;

std::int64_t nanos(const timespec& time) {
    return std::int64_t{time.tv_sec} * nanosPerSecond + time.tv_nsec;
}

timespec timespecOf(std::int64_t nanoseconds) {
    return timespec{static_cast<time_t>(nanoseconds / nanosPerSecond), static_cast<long>(nanoseconds % nanosPerSecond)};
}

// Lazily rather than in a constructor: another library's constructor may read the clock before ours has run.
void start() {
    realClockGettime = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    realGettimeofday = reinterpret_cast<Gettimeofday>(dlsym(RTLD_NEXT, "gettimeofday"));
    realPpoll = reinterpret_cast<Ppoll>(dlsym(RTLD_NEXT, "ppoll"));
    if (const char* text = std::getenv("CLOCK_SHIM_SPEED")) {
        speed = std::max<std::int64_t>(1, std::strtoll(text, nullptr, 10));
    }
    for (const clockid_t clock : scaledClocks) {
        timespec now{};
        realClockGettime(clock, &now);
        origin[clock] = nanos(now);
        isScaled[clock] = true;
    }
}

// A wait of `nanoseconds` simulated time, in real time, rounded up: a short wait cut to zero would spin.
timespec realWait(std::int64_t nanoseconds) {
    return timespecOf(nanoseconds <= 0 ? 0 : (nanoseconds + speed - 1) / speed);
}

} // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) noexcept {
    pthread_once(&started, start);
    const int result = realClockGettime(clock, time);
    if (result == 0 && clock >= 0 && clock < clockSlots && isScaled[clock]) {
        *time = timespecOf(origin[clock] + (nanos(*time) - origin[clock]) * speed);
    }
    return result;
}

extern "C" int gettimeofday(timeval* time, void* zone) noexcept {
    pthread_once(&started, start);
    const int result = realGettimeofday(time, zone);
    timespec now{};
    if (result == 0 && clock_gettime(CLOCK_REALTIME, &now) == 0) {
        *time = timeval{now.tv_sec, static_cast<suseconds_t>(now.tv_nsec / 1000)};
    }
    return result;
}

extern "C" time_t time(time_t* result) noexcept {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (result != nullptr) {
        *result = now.tv_sec;
    }
    return now.tv_sec;
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    pthread_once(&started, start);
    if (timeout == nullptr) {
        return realPpoll(fds, count, nullptr, mask);
    }
    const timespec wait = realWait(nanos(*timeout));
    return realPpoll(fds, count, &wait, mask);
}

extern "C" int poll(pollfd* fds, nfds_t count, int milliseconds) {
    pthread_once(&started, start);
    if (milliseconds < 0) {
        return realPpoll(fds, count, nullptr, nullptr);
    }
    const timespec wait = realWait(std::int64_t{milliseconds} * 1'000'000);
    return realPpoll(fds, count, &wait, nullptr);
}
