// One tick of the scheduler, evaluated once a second: the start-up trigger at the 60th tick and
// the five schedule modes. Pure: no clock is read, nothing is posted.
#pragma once

#include "schedulerecord.h"

namespace schedule {

struct TickOutcome {
    bool trigger = false;
    SchedulerState state;  // the new state to store
};

[[nodiscard]] TickOutcome EvaluateSchedule(DateTime now, bool active, const ScheduleRecord& record,
                                           const SchedulerState& state);

// Brings a SyncMode outside 0..4 to hourly, as the schedule dialog's fill step does.
void normaliseSyncMode(ScheduleRecord& record);

}  // namespace schedule
