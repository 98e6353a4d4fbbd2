// The local wall clock as the synchronisation sees it: read it, read the time-zone bias,
// refresh the zone data, and set it. The program uses the Linux clock; tests use a fake.
#pragma once

#include <string>

#include "datetime.h"

namespace timesync {

// What became of a request to set the clock.
enum class SetClockStatus {
    Ok,                   // the clock now shows the requested time
    NoPermission,         // refused for lack of the right to set the clock (EPERM, polkit)
    AutomaticSyncActive,  // refused because the system's own time synchronisation is on
    Failed,               // refused for any other reason
};

struct SetClockResult {
    SetClockStatus status = SetClockStatus::Ok;
    std::string detail;  // system error text for diagnostics; empty on success
};

class LocalClock {
public:
    virtual ~LocalClock() = default;

    // The current local wall-clock time with milliseconds.
    [[nodiscard]] virtual DateTime now() = 0;
    // Base bias of the local zone in minutes: UTC = local standard time + bias (-60 for CET).
    [[nodiscard]] virtual int timeZoneBias() = 0;
    // Re-reads the system's time-zone data; nothing is read back from it.
    virtual void refreshTimeZone() = 0;
    // Sets the clock to the given local wall-clock fields.
    [[nodiscard]] virtual SetClockResult setLocalTime(const DateFields& fields) = 0;
};

}  // namespace timesync
