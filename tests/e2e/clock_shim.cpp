// Preloaded into the program by the long-session test: her time runs up to CLOCK_SHIM_SPEED times faster, so a
// week of her timers passes in minutes. Her clock is paced by what she does rather than by the wall clock:
// - while her main thread waits in its event loop, her clock runs `speed` times faster than the real one, but never
//   past the end of that wait: however late the system wakes her, she wakes at the moment her next timer is due;
// - while she works (handling an event, saving, painting, or stalled because the machine is busy), it runs at the
//   real clock's pace, as it would for a user.
// So a busy machine slows her days down but cannot make her miss a timer or make her work take minutes of her time.
// Every clock she reads follows that one clock, and every wait of her event loop lasts 1/speed of what it asked for
// (rounded up): Qt computes how long to wait from the clock, and if only one were scaled a timer would either fire
// late by the factor or spin until the scaled clock caught up.
//
// Only what the program's threads really use is intercepted (strace and the libraries' imports show it):
// - clock_gettime: Qt's timers, QElapsedTimer and std::chrono read CLOCK_MONOTONIC; glib's main loop does too;
//   QDateTime and std::chrono::system_clock read CLOCK_REALTIME. The coarse, raw and boot-time variants follow her
//   clock alike so that no library can see two clocks drift apart.
// - gettimeofday and time: the wall clock of older interfaces; time() gives the hour of her greeting.
// - poll: Qt 6 on Debian runs its event loop on glib, whose g_poll is poll() with a timeout in milliseconds.
// - ppoll: Qt's own event dispatcher (QT_NO_GLIB=1) waits there instead.
// Waits without a timeout (the X connection's reader thread) are passed on untouched; in the main thread her clock
// runs at full speed through them, as through any wait of her event loop.
//
// The test reads her clock as she does: CLOCK_SHIM_STATE names a file where the shim keeps the line that gives it
// from the real clock, and CLOCK_SHIM_RENAMES a file to which every rename she makes is appended with the time on
// her clock and the file's inode (the kernel stamps files with the real time).
#undef _FORTIFY_SOURCE // the fortified poll() is an inline wrapper that would clash with the definition below

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);
using Gettimeofday = int (*)(timeval*, void*);
using Ppoll = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
using Rename = int (*)(const char*, const char*);

constexpr std::int64_t nanosPerSecond = 1'000'000'000;
constexpr std::int64_t noCap = INT64_MAX;
constexpr clockid_t scaledClocks[] = {CLOCK_REALTIME,        CLOCK_MONOTONIC,        CLOCK_MONOTONIC_RAW,
                                      CLOCK_REALTIME_COARSE, CLOCK_MONOTONIC_COARSE, CLOCK_BOOTTIME};
constexpr int clockSlots = 8; // clock ids 0 to 7 hold every scaled clock
// The state line: a sequence number, the real time (µs since the epoch) and her time (µs since the start) where the
// current stretch began, her pace in it, the time she cannot pass in it (-1: none), and the sequence number again.
constexpr int stateFields = 6;
constexpr int fieldWidth = 20;
constexpr std::size_t stateSize = stateFields * (fieldWidth + 1);

ClockGettime realClockGettime = nullptr;
Gettimeofday realGettimeofday = nullptr;
Ppoll realPpoll = nullptr;
Rename realRename = nullptr;
std::int64_t speed = 1;
std::int64_t origin[clockSlots] = {}; // each scaled clock's real reading when the shim started
bool isScaled[clockSlots] = {};
pid_t mainThread = 0;
pthread_once_t started = PTHREAD_ONCE_INIT;

// Her clock in the current stretch: her = min(virt + (real - real0) * rate, cap), in nanoseconds since the start
// on the real monotonic clock. Only the main thread changes it, under a sequence lock that readers retry on.
std::atomic<std::uint64_t> sequence{0};
std::atomic<std::int64_t> stretchReal{0}, stretchVirt{0}, stretchRate{1}, stretchCap{noCap};
std::atomic<std::int64_t> highest{0}; // the latest time she was given: readers racing a change never go back
char* state = nullptr;
int renamesFd = -1;

std::int64_t nanos(const timespec& time) {
    return std::int64_t{time.tv_sec} * nanosPerSecond + time.tv_nsec;
}

timespec timespecOf(std::int64_t nanoseconds) {
    return timespec{static_cast<time_t>(nanoseconds / nanosPerSecond), static_cast<long>(nanoseconds % nanosPerSecond)};
}

std::int64_t realNow(clockid_t clock) {
    timespec now{};
    realClockGettime(clock, &now);
    return nanos(now);
}

// Her time at a real monotonic reading, in nanoseconds since the start.
std::int64_t herTimeAt(std::int64_t real) {
    std::int64_t her = 0;
    for (;;) {
        const std::uint64_t before = sequence.load(std::memory_order_acquire);
        if (before % 2 == 0) {
            const std::int64_t since = std::max<std::int64_t>(0, real - stretchReal.load(std::memory_order_relaxed));
            const std::int64_t rate = stretchRate.load(std::memory_order_relaxed);
            const std::int64_t cap = stretchCap.load(std::memory_order_relaxed);
            const std::int64_t virt = stretchVirt.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence.load(std::memory_order_relaxed) == before) {
                her = since > (cap - virt) / rate ? cap : virt + since * rate;
                break;
            }
        }
    }
    std::int64_t seen = highest.load(std::memory_order_relaxed);
    while (her > seen && !highest.compare_exchange_weak(seen, her, std::memory_order_relaxed)) {
    }
    return std::max(her, seen);
}

std::int64_t herNow() {
    return herTimeAt(realNow(CLOCK_MONOTONIC) - origin[CLOCK_MONOTONIC]);
}

void writeField(char* at, std::int64_t value) {
    char text[fieldWidth + 2];
    std::snprintf(text, sizeof text, "%*lld ", fieldWidth, static_cast<long long>(value));
    std::memcpy(at, text, fieldWidth + 1);
}

// The state line is written last field first and read first field first, so a reader that finds both sequence
// numbers equal has read one whole line (a read copies forward, and stores reach memory in order on this machine).
void publish(std::uint64_t number, std::int64_t real, std::int64_t her, std::int64_t rate, std::int64_t cap) {
    if (state == nullptr) {
        return;
    }
    const std::int64_t wallMicros = (origin[CLOCK_REALTIME] + real) / 1000;
    const std::int64_t fields[stateFields] = {
        static_cast<std::int64_t>(number), wallMicros, her / 1000, rate, cap == noCap ? -1 : cap / 1000,
        static_cast<std::int64_t>(number)};
    for (int i = stateFields - 1; i >= 0; --i) {
        writeField(state + i * (fieldWidth + 1), fields[i]);
        std::atomic_thread_fence(std::memory_order_release);
    }
    state[stateSize - 1] = '\n';
}

// Starts a stretch of her clock at a real monotonic reading (since the start). Main thread only.
void beginStretch(std::int64_t real, std::int64_t her, std::int64_t rate, std::int64_t cap) {
    const std::uint64_t number = sequence.load(std::memory_order_relaxed) + 1;
    sequence.store(number, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    stretchReal.store(real, std::memory_order_relaxed);
    stretchVirt.store(her, std::memory_order_relaxed);
    stretchRate.store(rate, std::memory_order_relaxed);
    stretchCap.store(cap, std::memory_order_relaxed);
    sequence.store(number + 1, std::memory_order_release);
    publish(number + 1, real, her, rate, cap);
}

void openState() {
    const char* path = std::getenv("CLOCK_SHIM_STATE");
    if (path == nullptr) {
        return;
    }
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, stateSize) != 0) {
        std::abort();
    }
    void* mapped = mmap(nullptr, stateSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        std::abort();
    }
    close(fd);
    state = static_cast<char*>(mapped);
}

// Lazily rather than in a constructor: another library's constructor may read the clock before ours has run.
void start() {
    realClockGettime = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    realGettimeofday = reinterpret_cast<Gettimeofday>(dlsym(RTLD_NEXT, "gettimeofday"));
    realPpoll = reinterpret_cast<Ppoll>(dlsym(RTLD_NEXT, "ppoll"));
    realRename = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (const char* text = std::getenv("CLOCK_SHIM_SPEED")) {
        speed = std::max<std::int64_t>(1, std::strtoll(text, nullptr, 10));
    }
    for (const clockid_t clock : scaledClocks) {
        origin[clock] = realNow(clock);
        isScaled[clock] = true;
    }
    mainThread = getpid();
    openState();
    if (const char* path = std::getenv("CLOCK_SHIM_RENAMES")) {
        renamesFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    // Until her event loop first waits she is starting up: working, at the real pace.
    beginStretch(0, 0, 1, noCap);
}

bool onMainThread() {
    return static_cast<pid_t>(syscall(SYS_gettid)) == mainThread;
}

// A wait of `nanoseconds` of her time, in real time, rounded up: a short wait cut to zero would spin.
timespec realWait(std::int64_t nanoseconds) {
    return timespecOf(nanoseconds <= 0 ? 0 : (nanoseconds + speed - 1) / speed);
}

// Waits like ppoll with a timeout in her time (null: none). In the main thread her clock runs at full speed for the
// wait and stops at its end, then goes on at the real pace.
int herPoll(pollfd* fds, nfds_t count, const std::int64_t* timeout, const sigset_t* mask) {
    if (!onMainThread()) {
        if (timeout == nullptr) {
            return realPpoll(fds, count, nullptr, mask);
        }
        const timespec wait = realWait(*timeout);
        return realPpoll(fds, count, &wait, mask);
    }
    const std::int64_t entered = realNow(CLOCK_MONOTONIC) - origin[CLOCK_MONOTONIC];
    const std::int64_t now = herTimeAt(entered);
    const std::int64_t due = timeout == nullptr ? noCap : now + std::max<std::int64_t>(0, *timeout);
    beginStretch(entered, now, speed, due);
    int result = 0;
    if (timeout == nullptr) {
        result = realPpoll(fds, count, nullptr, mask);
    } else {
        const timespec wait = realWait(*timeout);
        result = realPpoll(fds, count, &wait, mask);
    }
    const std::int64_t left = realNow(CLOCK_MONOTONIC) - origin[CLOCK_MONOTONIC];
    // A wait that ran out ends when it was due on her clock, however late the system woke her.
    const std::int64_t her = result == 0 && due != noCap ? std::max(due, herTimeAt(left)) : herTimeAt(left);
    beginStretch(left, her, 1, noCap);
    return result;
}

} // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time) noexcept {
    pthread_once(&started, start);
    if (clock < 0 || clock >= clockSlots || !isScaled[clock]) {
        return realClockGettime(clock, time);
    }
    *time = timespecOf(origin[clock] + herNow());
    return 0;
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
        return herPoll(fds, count, nullptr, mask);
    }
    const std::int64_t wait = nanos(*timeout);
    return herPoll(fds, count, &wait, mask);
}

extern "C" int poll(pollfd* fds, nfds_t count, int milliseconds) {
    pthread_once(&started, start);
    if (milliseconds < 0) {
        return herPoll(fds, count, nullptr, nullptr);
    }
    const std::int64_t wait = std::int64_t{milliseconds} * 1'000'000;
    return herPoll(fds, count, &wait, nullptr);
}

// Saves replace memory.txt by a rename; the line tells the test when, on her clock, and which file (its inode).
extern "C" int rename(const char* from, const char* to) noexcept {
    pthread_once(&started, start);
    const int result = realRename(from, to);
    struct stat renamed {};
    if (result == 0 && renamesFd >= 0 && stat(to, &renamed) == 0) {
        char line[4096];
        const int length = std::snprintf(line, sizeof line, "%lld %llu %s\n", static_cast<long long>(herNow() / 1000),
                                         static_cast<unsigned long long>(renamed.st_ino), to);
        if (length > 0 && static_cast<std::size_t>(length) < sizeof line) {
            // One write to a file opened for appending: a line is never split by another's.
            [[maybe_unused]] const ssize_t written = write(renamesFd, line, static_cast<std::size_t>(length));
        }
    }
    return result;
}
