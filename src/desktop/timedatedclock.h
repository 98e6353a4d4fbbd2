// Setting the clock as an ordinary desktop user: clock_settime first, and when that is refused
// for lack of rights, systemd-timedated's SetTime over the system D-Bus, so polkit can ask the
// user for the right (action org.freedesktop.timedate1.set-time).
#pragma once

#include <memory>

#include "sync/localclock.h"

namespace desktop {

class TimedatedClock : public timesync::LocalClock {
public:
    explicit TimedatedClock(std::unique_ptr<timesync::LocalClock> inner);

    timesync::DateTime now() override;
    int timeZoneBias() override;
    void refreshTimeZone() override;
    // The inner clock's answer, unless it is NoPermission: then timedated's answer.
    timesync::SetClockResult setLocalTime(const timesync::DateFields& fields) override;

private:
    std::unique_ptr<timesync::LocalClock> m_inner;
};

}  // namespace desktop
