// The window timer: how its count goes on or restarts when it is changed, its ticks, and the ticks it drops while
// an error box is open.

#include "ui_test_support.h"

#include "ui/error_box.h"
#include "ui/window_timer.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using vessa::test::ManualTimerClock;
using vessa::test::UiFixture;
using vessa::ui::WindowTimer;

class TestWindowTimer : public QObject {
    Q_OBJECT
private slots:
    void windowTimerCounts_data();
    void windowTimerCounts();
    void windowTimerTicksUntilDisabled();
    void ticksAreDroppedWhileAnErrorBoxIsOpen();
    void windowTimersNeverTickEarly();
};

void TestWindowTimer::windowTimerCounts_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("remaining");

    // A 1000 ms timer, 300 ms after it started counting (or never started), then one change.
    QTest::newRow("enabled again: count goes on") << true << "enable" << 700;
    QTest::newRow("same interval: count goes on") << true << "interval 1000" << 700;
    QTest::newRow("new interval: count restarts") << true << "interval 2000" << 2000;
    QTest::newRow("enabling a stopped timer: full interval") << false << "enable" << 1000;
    QTest::newRow("disabling: no count") << true << "disable" << -1;
    QTest::newRow("new interval on a stopped timer: still stopped") << false << "interval 2000" << -1;
}

void TestWindowTimer::windowTimerCounts() {
    QFETCH(bool, running);
    QFETCH(QString, change);
    QFETCH(int, remaining);

    ManualTimerClock clock;
    WindowTimer timer(1000, running, nullptr, &clock);
    clock.advance(300);
    if (change == "enable") {
        timer.setEnabled(true);
    } else if (change == "disable") {
        timer.setEnabled(false);
    } else {
        timer.setInterval(change.section(' ', 1).toInt());
    }
    QCOMPARE(timer.remainingTime(), remaining);
}

void TestWindowTimer::windowTimerTicksUntilDisabled() {
    ManualTimerClock clock;
    WindowTimer timer(20, true, nullptr, &clock);
    int ticks = 0;
    connect(&timer, &WindowTimer::tick, this, [&] { ++ticks; });
    clock.advance(59);
    QCOMPARE(ticks, 2);
    clock.advance(1);
    QCOMPARE(ticks, 3);
    timer.setEnabled(false);
    clock.advance(100);
    QCOMPARE(ticks, 3);
}

void TestWindowTimer::ticksAreDroppedWhileAnErrorBoxIsOpen() {
    UiFixture fixture;
    WindowTimer timer(20, true, nullptr, &fixture.clock);
    int ticks = 0;
    connect(&timer, &WindowTimer::tick, this, [&] { ++ticks; });
    int ticksUnderTheBox = -1;
    fixture.presenter.whileOpen = [&] {
        const int before = ticks;
        fixture.clock.advance(200); // events and timers run under a modal box
        ticksUnderTheBox = ticks - before;
    };

    vessa::ui::reportFailure(QStringLiteral("Disk Full"));
    QCOMPARE(ticksUnderTheBox, 0);
    QVERIFY(!vessa::ui::errorBoxOpen());
    // The count went on under the box: the next tick comes at 220 ms, not a full interval after it closed.
    QCOMPARE(timer.remainingTime(), 20);
    fixture.clock.advance(40);
    QCOMPARE(ticks, 2);
}

// Intervals are drawn to the millisecond; a tick before its interval has passed would break the drawn ranges.
void TestWindowTimer::windowTimersNeverTickEarly() {
    const std::vector<int> intervals = {1000, 1049, 1234, 1500, 1999};
    std::vector<std::unique_ptr<WindowTimer>> timers;
    std::vector<qint64> tickedAt(intervals.size(), -1);
    QElapsedTimer clock;
    clock.start();
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        timers.push_back(std::make_unique<WindowTimer>(intervals[i], true));
        WindowTimer* timer = timers.back().get();
        connect(timer, &WindowTimer::tick, timer, [timer, i, &tickedAt, &clock] {
            tickedAt[i] = clock.elapsed();
            timer->setEnabled(false);
        });
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::ranges::none_of(tickedAt, [](qint64 at) { return at < 0; }), 10000);
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        QVERIFY2(tickedAt[i] >= intervals[i],
                 qPrintable(QStringLiteral("%1 ms ticked at %2 ms").arg(intervals[i]).arg(tickedAt[i])));
    }
}

QTEST_MAIN(TestWindowTimer)
#include "tst_windowtimer.moc"
