// The Linux clock: CLOCK_REALTIME read with clock_gettime and split into local fields by
// localtime_r in the zone of TZ (or /etc/localtime); set with clock_settime(CLOCK_REALTIME),
// which the kernel refuses without CAP_SYS_TIME.
#pragma once

#include <cstdint>
#include <optional>

#include "sync/localclock.h"

namespace timesync {

class LinuxClock : public LocalClock {
public:
    DateTime nowUtc() override;
    DateTime now() override;
    DateTime localTimeOf(DateTime utc) override;
    void refreshTimeZone() override;
    SetClockResult setTime(DateTime utc) override;
    // mktime with tm_isdst = -1, then setTime.
    SetClockResult setLocalTime(const DateFields& fields) override;
};

// Microseconds since 1970-01-01 00:00:00 UTC of a date-time value of universal time, to the
// millisecond; 0 for values past the 64-bit range.
[[nodiscard]] std::int64_t unixMicrosOf(DateTime utc);
// The date-time value of universal time of microseconds since 1970-01-01 00:00:00 UTC.
[[nodiscard]] DateTime fromUnixMicros(std::int64_t micros);

// Microseconds since 1970-01-01 00:00:00 UTC that the local wall-clock fields stand for in the
// current time zone (mktime with tm_isdst = -1); nullopt when they stand for no time.
[[nodiscard]] std::optional<std::int64_t> localFieldsToUnixMicros(const DateFields& fields);

}  // namespace timesync
