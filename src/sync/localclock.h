// The computer's clock as the synchronisation sees it: its universal and its local wall-clock
// time, the local time of an instant in the system's zone (the zone database, summer time
// included), and setting it to an instant or to local wall-clock fields. The program uses the
// Linux clock; tests use a fake.
#pragma once

#include <string>

#include "sync/datetime.h"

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

// Date-time values that stand for instants hold universal time (UTC); the others local
// wall-clock time.
class LocalClock {
public:
    virtual ~LocalClock() = default;

    // The current universal time with milliseconds.
    [[nodiscard]] virtual DateTime nowUtc() = 0;
    // The current local wall-clock time with milliseconds.
    [[nodiscard]] virtual DateTime now() = 0;
    // The local wall-clock time of the instant `utc` in the system's zone.
    [[nodiscard]] virtual DateTime localTimeOf(DateTime utc) = 0;
    // Re-reads the system's time-zone data, so that a zone changed meanwhile counts.
    virtual void refreshTimeZone() = 0;
    // Sets the clock to the instant `utc`.
    [[nodiscard]] virtual SetClockResult setTime(DateTime utc) = 0;
    // Sets the clock to the instant that local wall-clock fields stand for in the system's zone.
    [[nodiscard]] virtual SetClockResult setLocalTime(const DateFields& fields) = 0;
};

}  // namespace timesync
