// The computer's clock as the synchronisation sees it: its universal and its local wall-clock
// time, the local time of an instant in the system's zone (the zone database, summer time
// included), and setting it to an instant or to local wall-clock fields, at once or by a request
// whose answer may come later. The program uses the Linux clock; tests use a fake.
#pragma once

#include <functional>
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

// Whether the system may ask the user for the right to set the clock (a password prompt): only
// when the user asked for the synchronisation, never for one that the schedule started.
enum class Interaction {
    Allowed,
    None,
};

// Takes the answer to a request to set the clock; called once.
using SetClockDone = std::function<void(const SetClockResult&)>;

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

    // The same settings as requests: `done` gets the answer, at once, or later on the calling
    // thread where the system must be asked first (and may then ask the user if `interaction`
    // allows it). Without such a system, as here, the answer comes at once.
    virtual void requestSetTime(DateTime utc, Interaction /*interaction*/, SetClockDone done) {
        done(setTime(utc));
    }
    virtual void requestSetLocalTime(const DateFields& fields, Interaction /*interaction*/,
                                     SetClockDone done) {
        done(setLocalTime(fields));
    }
};

}  // namespace timesync
