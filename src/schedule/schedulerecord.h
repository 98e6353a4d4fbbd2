// The schedule the program synchronises by while its activation switch is on, and the state the
// once-a-second tick evaluation keeps between ticks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sync/datetime.h"

namespace schedule {

using timesync::DateTime;

enum SyncModeValue : std::int32_t {
    ModeInterval = 0,
    ModeHourly = 1,
    ModeDaily = 2,
    ModeWeekly = 3,
    ModeMonthly = 4,
};

// Of the date-time fields only the time of day counts; the date part is carried along.
struct ScheduleRecord {
    std::int32_t SyncMode = ModeHourly;
    DateTime IntervalTime;  // hh:mm:ss is an interval of that many ticks (seconds)
    std::int32_t HourlyMinute = 0;
    DateTime DailyTime;
    DateTime WeeklyTime;
    std::array<std::uint8_t, 8> WeeklyDays{};  // index 1 Sunday .. 7 Saturday; [0] unused
    DateTime MonthlyTime;
    std::int32_t MonthlyDay = 1;

    friend bool operator==(const ScheduleRecord&, const ScheduleRecord&) = default;
};

struct SchedulerState {
    std::int64_t TickCount = 0;  // ticks since start or since the last trigger
    bool SyncDone = false;       // the start-up synchronisation is no longer pending
    // Whole minutes since day 0 of the last trigger's tick, so the hourly mode fires only once in
    // its minute.
    std::optional<std::int64_t> lastTriggerMinute;

    friend bool operator==(const SchedulerState&, const SchedulerState&) = default;
};

}  // namespace schedule
