#pragma once

#include <QObject>
#include <QTimer>

namespace vessa::ui {

/// A window timer as the handlers rely on it: setting Enabled or Interval to the value it has changes nothing,
/// enabling starts a full interval, and a new interval restarts the count of a running timer. Ticks that fall due
/// while an error box is open are dropped, so a failing tick handler can never pile up boxes.
class WindowTimer : public QObject {
    Q_OBJECT
public:
    WindowTimer(int interval, bool enabled, QObject* parent = nullptr);

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int interval() const { return interval_; }
    void setInterval(int interval);
    /// Returns the milliseconds until the next tick, or -1 when the timer is not counting.
    int remainingTime() const { return timer_.remainingTime(); }

signals:
    /// The interval has passed (and no error box is open).
    void tick();

private:
    void restart();
    void timeout();

    QTimer timer_;
    int interval_;
    bool enabled_;
};

} // namespace vessa::ui
