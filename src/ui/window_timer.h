#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace vessa::ui {

/// A repeating count a window timer runs on: Qt's timers in the program, a clock stepped by hand in tests.
class Countdown {
public:
    virtual ~Countdown();
    /// Counts interval milliseconds from now, again and again, replacing any count in progress.
    virtual void start(int interval) = 0;
    /// Stops counting.
    virtual void stop() = 0;
    /// Returns the milliseconds until the count next runs out, or -1 when it is not counting.
    virtual int remaining() const = 0;
};

/// Makes the countdowns of window timers.
class TimerClock {
public:
    virtual ~TimerClock();
    /// Returns a stopped countdown that calls expired each time its count runs out.
    virtual std::unique_ptr<Countdown> makeCountdown(std::function<void()> expired) = 0;
};

/// Returns the clock of Qt's precise timers, which the program runs on.
TimerClock& qtTimerClock();

/// A window timer as the handlers rely on it: setting Enabled or Interval to the value it has changes nothing,
/// enabling starts a full interval, and a new interval restarts the count of a running timer. Ticks that fall due
/// while an error box is open are dropped, so a failing tick handler can never pile up boxes.
class WindowTimer : public QObject {
    Q_OBJECT
public:
    /// Makes a timer counting on clock (Qt's timers when none is given).
    WindowTimer(int interval, bool enabled, QObject* parent = nullptr, TimerClock* clock = nullptr);
    ~WindowTimer() override;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int interval() const { return interval_; }
    void setInterval(int interval);
    /// Returns the milliseconds until the next tick, or -1 when the timer is not counting.
    int remainingTime() const { return countdown_->remaining(); }

signals:
    /// The interval has passed (and no error box is open).
    void tick();

private:
    void restart();
    void timeout();

    std::unique_ptr<Countdown> countdown_;
    int interval_;
    bool enabled_;
};

} // namespace vessa::ui
