// Setting the clock as an ordinary desktop user: clock_settime first, and when that is refused
// for lack of rights, systemd-timedated's SetTime over the system D-Bus, so polkit can ask the
// user for the right (action org.freedesktop.timedate1.set-time).
#pragma once

#include <cstdint>
#include <memory>

#include "sync/localclock.h"

namespace desktop {

class TimedatedClock : public timesync::LocalClock {
public:
    explicit TimedatedClock(std::unique_ptr<timesync::LocalClock> inner);

    timesync::DateTime nowUtc() override;
    timesync::DateTime now() override;
    timesync::DateTime localTimeOf(timesync::DateTime utc) override;
    void refreshTimeZone() override;
    // The inner clock's answer, unless it is NoPermission: then timedated's answer.
    timesync::SetClockResult setTime(timesync::DateTime utc) override;
    timesync::SetClockResult setLocalTime(const timesync::DateFields& fields) override;

private:
    // Asks timedated when the inner clock answered `own` for want of the right.
    timesync::SetClockResult orAskTimedated(timesync::SetClockResult own, std::int64_t usecUtc);

    std::unique_ptr<timesync::LocalClock> m_inner;
};

}  // namespace desktop
