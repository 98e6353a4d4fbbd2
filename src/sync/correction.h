// Turning a Time Protocol reply (RFC 868: seconds since 1900-01-01 00:00 UTC, big-endian,
// 32 bits) into the time to set, testing it against the clock and setting the clock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "sync/datetime.h"
#include "sync/localclock.h"

namespace timesync {

using TimeReply = std::array<std::uint8_t, 4>;

// The reply's date-time value. A count with its top bit set counts from 1900-01-01 00:00:00;
// one with it clear counts from the next era, 2036-02-07 06:28:16 (RFC 2030 section 3).
[[nodiscard]] DateTime TimeProtocolToDateTime(const TimeReply& bytes);

// The user's choices that shape the correction.
struct CorrectionSettings {
    // "UTC verwenden" and "Winter / Sommer Zeit automatisch" mean the same: the server sends
    // universal time, which becomes the local time of the system's zone, summer time included.
    // With neither the reply is taken as local wall-clock time.
    bool useUtc = false;
    bool summerTimeAuto = false;
    DateTime offset;  // only its time of day counts, in whole seconds

    [[nodiscard]] bool replyIsUniversal() const { return useUtc || summerTimeAuto; }
};

enum class ApplyOutcome {
    InvalidTime,   // the value is no valid date and time: nothing done
    Implausible,   // three hours or more from the clock: nothing done
    ClockSet,      // the clock was set; `time` is its new local time
    ClockRefused,  // setting the clock was refused; see `setResult`
};

struct ApplyResult {
    ApplyOutcome outcome = ApplyOutcome::InvalidTime;
    DateTime time;             // the new local wall-clock time, once the tests passed
    SetClockResult setResult;  // the clock's answer, for ClockSet and ClockRefused
    // The reply as received minus the clock, in seconds, for every valid reply.
    double distanceSeconds = 0;
    // The time set minus the clock just before, in seconds, once the tests passed.
    double stepSeconds = 0;

    // True when the pass reached the clock setting, whatever the clock answered.
    [[nodiscard]] bool reachedClockSetting() const {
        return outcome == ApplyOutcome::ClockSet || outcome == ApplyOutcome::ClockRefused;
    }
};

// Validity; plausibility, before the offset, against the clock's universal time for a reply of
// universal time and against its wall-clock time otherwise; the offset; then the clock is set to
// the instant (universal reply) or to the wall-clock time (local reply).
[[nodiscard]] ApplyResult ApplyReceivedTime(const TimeReply& bytes,
                                            const CorrectionSettings& settings, LocalClock& clock);

// ApplyReceivedTime for a clock whose answer may come later: the same tests and offset, then a
// request to set the clock with the given interaction. `done` gets the result once: at once when
// the reply failed a test (nothing is asked then), else when the clock has answered.
void requestReceivedTime(const TimeReply& bytes, const CorrectionSettings& settings,
                         LocalClock& clock, Interaction interaction,
                         std::function<void(const ApplyResult&)> done);

}  // namespace timesync
