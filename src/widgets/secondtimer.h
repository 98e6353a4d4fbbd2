// A tick once per whole second of the local clock, for the scheduler and the clock face. A plain
// repeating timer drifts against the clock and would now and then skip a second, which the daily,
// weekly and monthly schedules compare exactly; so each tick re-arms a precise single-shot timer
// for a few milliseconds after the next whole second, read afresh from the clock.
#pragma once

#include <cstdint>

#include <QObject>
#include <QTimer>

#include "sync/localclock.h"

namespace widgets {

// Milliseconds from `now` to a few milliseconds past the next whole second: 6..1005.
[[nodiscard]] int msUntilNextTick(timesync::DateTime now);

// The whole second that `now` lies in, counted from day 0 (after rounding to the millisecond).
[[nodiscard]] std::int64_t wholeSecondOf(timesync::DateTime now);

class SecondTimer : public QObject {
    Q_OBJECT

public:
    // The inner timer is named `timerName`, so that it can be found (and stopped) by name.
    SecondTimer(timesync::LocalClock& clock, const QString& timerName, QObject* parent = nullptr);

    // Arms the first tick.
    void start();

signals:
    // At most once per whole second of the clock. A timer that wakes within a second already
    // ticked (the clock was set back a little) waits for the next one; a long block delivers one
    // tick afterwards, never a burst; a clock set forward or back moves the next tick with it.
    void tick();

private:
    void onTimeout();
    void arm();

    timesync::LocalClock& m_clock;
    QTimer m_timer;
    std::int64_t m_lastSecond = -1;
    bool m_hasTicked = false;
};

}  // namespace widgets
