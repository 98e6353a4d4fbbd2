// The Linux local clock: clock_gettime + localtime_r to read, tzset() and `timezone` for the
// bias, mktime + clock_settime(CLOCK_REALTIME) to set (needs CAP_SYS_TIME).
#pragma once

#include <cstdint>
#include <optional>

#include "localclock.h"

namespace timesync {

class LinuxClock : public LocalClock {
public:
    DateTime now() override;
    int timeZoneBias() override;
    void refreshTimeZone() override;
    SetClockResult setLocalTime(const DateFields& fields) override;
};

// Microseconds since 1970-01-01 00:00:00 UTC that the local wall-clock fields stand for in the
// current time zone (mktime with tm_isdst = -1); nullopt when they stand for no time.
[[nodiscard]] std::optional<std::int64_t> localFieldsToUnixMicros(const DateFields& fields);

}  // namespace timesync
