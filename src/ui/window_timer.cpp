#include "window_timer.h"

#include "error_box.h"

namespace vessa::ui {

WindowTimer::WindowTimer(int interval, bool enabled, QObject* parent)
    : QObject(parent), interval_(interval), enabled_(enabled) {
    // Intervals are drawn to the millisecond (a random message comes 1000 to 5999 ms after a reply); Qt's default
    // coarse timers may fire up to 5 % early, which would put ticks outside those ranges.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &WindowTimer::timeout);
    restart();
}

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
        timer_.start(interval_);
    } else {
        timer_.stop();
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
