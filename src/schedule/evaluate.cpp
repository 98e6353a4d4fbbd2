// One tick of the scheduler: the start-up trigger at the 60th tick, then the five schedule modes.
// The hourly mode fires once per occurrence of its minute: Time Protocol servers refuse clients
// that ask more often than once every four seconds.
#include "evaluate.h"

#include <cmath>
#include <limits>

namespace schedule {
namespace {

constexpr std::int64_t kStartupTick = 60;
constexpr int kMinutesPerDay = 1440;

// Whole minutes since day 0 of the value's calendar fields (so 07:59:59.9996 is in 08:00).
std::int64_t minuteIndex(DateTime now) {
    timesync::DateFields midnight = now.fields();
    const int minuteOfDay = midnight.hour * 60 + midnight.minute;
    midnight.hour = midnight.minute = midnight.second = midnight.millisecond = 0;
    const auto day = std::llround(DateTime::fromFields(midnight).days());
    return day * kMinutesPerDay + minuteOfDay;
}

bool modeMatches(DateTime now, const ScheduleRecord& record, const SchedulerState& state) {
    switch (record.SyncMode) {
        case ModeInterval:
            return state.TickCount >= record.IntervalTime.secondOfDay();
        case ModeHourly:
            return now.minuteOfHour() == record.HourlyMinute &&
                   state.lastTriggerMinute != minuteIndex(now);
        case ModeDaily:
            return now.secondOfDay() == record.DailyTime.secondOfDay();
        case ModeWeekly:
            return record.WeeklyDays[static_cast<std::size_t>(now.dayOfWeek())] == 1 &&
                   now.secondOfDay() == record.WeeklyTime.secondOfDay();
        case ModeMonthly:
            return now.dayOfMonth() == record.MonthlyDay &&
                   now.secondOfDay() == record.MonthlyTime.secondOfDay();
        default:
            return false;
    }
}

}  // namespace

TickOutcome EvaluateSchedule(DateTime now, bool active, const ScheduleRecord& record,
                             const SchedulerState& state) {
    TickOutcome out{false, state};
    SchedulerState& next = out.state;
    if (next.TickCount < std::numeric_limits<std::int64_t>::max()) ++next.TickCount;
    if (!active) return out;

    out.trigger =
        (!next.SyncDone && next.TickCount == kStartupTick) || modeMatches(now, record, next);
    if (!next.SyncDone && next.TickCount >= kStartupTick) next.SyncDone = true;
    if (out.trigger) {
        next.TickCount = 0;
        next.SyncDone = true;
        next.lastTriggerMinute = minuteIndex(now);
    }
    return out;
}

void normaliseSyncMode(ScheduleRecord& record) {
    if (record.SyncMode < ModeInterval || record.SyncMode > ModeMonthly) {
        record.SyncMode = ModeHourly;
    }
}

}  // namespace schedule
