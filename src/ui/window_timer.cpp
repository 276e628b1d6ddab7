#include "window_timer.h"

#include "error_box.h"

#include <QTimer>

namespace vessa::ui {

namespace {

class QtCountdown final : public Countdown {
public:
    explicit QtCountdown(std::function<void()> expired) {
        // Intervals are drawn to the millisecond (a random message comes 1000 to 5999 ms after a reply); Qt's
        // default coarse timers may fire up to 5 % early, which would put ticks outside those ranges.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, std::move(expired));
    }
    void start(int interval) override { timer_.start(interval); }
    void stop() override { timer_.stop(); }
    int remaining() const override { return timer_.remainingTime(); }

private:
    QTimer timer_;
};

class QtTimerClock final : public TimerClock {
public:
    std::unique_ptr<Countdown> makeCountdown(std::function<void()> expired) override {
        return std::make_unique<QtCountdown>(std::move(expired));
    }
};

} // namespace

Countdown::~Countdown() = default;
TimerClock::~TimerClock() = default;

TimerClock& qtTimerClock() {
    static QtTimerClock clock;
    return clock;
}

WindowTimer::WindowTimer(int interval, bool enabled, QObject* parent, TimerClock* clock)
    : QObject(parent), countdown_((clock != nullptr ? *clock : qtTimerClock()).makeCountdown([this] { timeout(); })),
      interval_(interval), enabled_(enabled) {
    restart();
}

WindowTimer::~WindowTimer() = default;

void WindowTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    restart();
}

void WindowTimer::setInterval(int interval) {
    if (interval == interval_) {
        return;
    }
    interval_ = interval;
    restart();
}

void WindowTimer::restart() {
    // A zero interval would make QTimer fire whenever the loop is idle; a window timer with no interval is idle.
    if (enabled_ && interval_ > 0) {
        countdown_->start(interval_);
    } else {
        countdown_->stop();
    }
}

void WindowTimer::timeout() {
    // Dropping the tick rather than keeping it for later: the timer keeps counting, so the handler gets its next
    // chance one interval after this one, and a handler that fails under the box cannot open a second one.
    if (errorBoxOpen()) {
        return;
    }
    emit tick();
}

} // namespace vessa::ui
