// Turning a Time Protocol reply (RFC 868: seconds since 1900-01-01 00:00 UTC, big-endian,
// 32 bits) into a corrected local time, testing it against the local clock and setting the clock.
#pragma once

#include <array>
#include <cstdint>

#include "datetime.h"
#include "localclock.h"

namespace timesync {

using TimeReply = std::array<std::uint8_t, 4>;

// The reply's date-time value. A count with its top bit set counts from 1900-01-01 00:00:00;
// one with it clear counts from the next era, 2036-02-07 06:28:16 (RFC 2030 section 3).
[[nodiscard]] DateTime TimeProtocolToDateTime(const TimeReply& bytes);

// European summer time of the year of `now`: last Sunday of March 02:00:00.000 to last Sunday
// of October 03:00:00.000.
struct SummerTimeWindow {
    DateTime SummerTimeEnd;
    DateTime SummerTimeStart;
};
[[nodiscard]] SummerTimeWindow ComputeSummerTimeWindow(DateTime now);

// Shifts t by -bias minutes in standard time and -2 * bias minutes in summer time, the season
// being decided by the local clock at this moment.
[[nodiscard]] DateTime applyLocalTimeCorrection(DateTime t, LocalClock& clock);

// The user's choices that shape the correction.
struct CorrectionSettings {
    bool useUtc = false;          // "UTC verwenden"
    bool summerTimeAuto = false;  // "Winter / Sommer Zeit automatisch"
    DateTime offset;              // only its time of day counts, in whole seconds
};

enum class ApplyOutcome {
    InvalidTime,   // the value is no valid date and time: nothing done
    Implausible,   // three hours or more from the local clock: nothing done
    ClockSet,      // the clock was set to `time`
    ClockRefused,  // setting the clock to `time` was refused; see `setResult`
};

struct ApplyResult {
    ApplyOutcome outcome = ApplyOutcome::InvalidTime;
    DateTime time;             // the corrected time, once the tests passed
    SetClockResult setResult;  // the clock's answer, for ClockSet and ClockRefused

    // True when the pass reached the clock setting, whatever the clock answered.
    [[nodiscard]] bool reachedClockSetting() const {
        return outcome == ApplyOutcome::ClockSet || outcome == ApplyOutcome::ClockRefused;
    }
};

// Validity, plausibility (before the offset), offset, one correction per checked switch, set.
[[nodiscard]] ApplyResult ApplyReceivedTime(const TimeReply& bytes,
                                            const CorrectionSettings& settings, LocalClock& clock);

}  // namespace timesync
