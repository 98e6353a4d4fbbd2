// A tick once per whole second of the local clock, re-armed from the clock at every tick.
#include "widgets/secondtimer.h"

#include <cmath>

namespace widgets {

namespace {

constexpr int kTickMarginMs = 5;  // after the whole second, so a tick never lands just before it
constexpr std::int64_t kMsPerDay = 86'400'000;

std::int64_t millisecondsOf(timesync::DateTime now) {
    return static_cast<std::int64_t>(std::llround(now.days() * kMsPerDay));
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

int msUntilNextTick(timesync::DateTime now) {
    const std::int64_t ms = millisecondsOf(now);
    const int intoSecond = static_cast<int>(ms - floorDiv(ms, 1000) * 1000);  // 0..999
    return 1000 - intoSecond + kTickMarginMs;
}

std::int64_t wholeSecondOf(timesync::DateTime now) { return floorDiv(millisecondsOf(now), 1000); }

SecondTimer::SecondTimer(timesync::LocalClock& clock, const QString& timerName, QObject* parent)
    : QObject(parent), m_clock(clock) {
    m_timer.setObjectName(timerName);
    m_timer.setParent(this);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SecondTimer::onTimeout);
}

void SecondTimer::start() { arm(); }

void SecondTimer::onTimeout() {
    const std::int64_t second = wholeSecondOf(m_clock.now());
    if (m_hasTicked && second == m_lastSecond) {
        arm();
        return;
    }
    m_hasTicked = true;
    m_lastSecond = second;
    emit tick();
    arm();
}

void SecondTimer::arm() { m_timer.start(msUntilNextTick(m_clock.now())); }

}  // namespace widgets
