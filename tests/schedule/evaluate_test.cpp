// The tick evaluation: single ticks against each mode, and runs of ticks one second apart for the
// start-up trigger, the interval mode and the hourly mode's once-per-minute rule.
#include "schedule/evaluate.h"
#include "support/dates.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace schedule {
namespace {

using Ticks = std::vector<std::int64_t>;

using testsupport::at;

// A time of day on some unrelated date: only the time of day may count.
DateTime timeOfDay(int h, int mi, int s) { return at(1999, 9, 9, h, mi, s); }

// Ticks one second apart from a start time, numbered from 1 as the program counts them.
struct TickRun {
    // Each run starts at 2007-06-13 10:00:00 with a default state; tests may change record, state
    // or now between calls to ticks().
    explicit TickRun(const ScheduleRecord& r = {}) : record(r) {}

    ScheduleRecord record;
    SchedulerState state;
    DateTime now = at(2007, 6, 13, 10, 0, 0);
    std::int64_t tick = 0;
    Ticks triggers;

    // tick is raised before evaluating and now is advanced after it, so tick k is evaluated at the
    // start plus k - 1 seconds: from 08:14:50, tick 11 is 08:15:00. Each outcome's state is fed
    // into the next evaluation, and the one active flag holds for all n ticks.
    void ticks(std::int64_t n, bool active = true) {
        for (std::int64_t i = 0; i < n; ++i) {
            ++tick;
            const TickOutcome out = EvaluateSchedule(now, active, record, state);
            state = out.state;
            if (out.trigger) triggers.push_back(tick);
            now = now.addSeconds(1);
        }
    }
};

// A daily record at the given time of day; every other field keeps its default.
ScheduleRecord dailyAt(int h, int mi, int s) {
    ScheduleRecord r;
    r.SyncMode = ModeDaily;
    r.DailyTime = timeOfDay(h, mi, s);
    return r;
}

// Tick 60 fires, sets SyncDone and resets the count to 0, which tick 61 raises to 1; 03:00 never
// comes up in the run, so nothing else fires.
TEST(StartupTrigger, FiresAtTheSixtiethEvaluatedTickOnly) {
    TickRun run{dailyAt(3, 0, 0)};
    run.ticks(59);
    EXPECT_TRUE(run.triggers.empty());
    EXPECT_FALSE(run.state.SyncDone);
    run.ticks(1);
    EXPECT_EQ(run.triggers, Ticks{60});
    EXPECT_EQ(run.state.TickCount, 0);
    EXPECT_TRUE(run.state.SyncDone);
    run.ticks(1);
    EXPECT_EQ(run.state.TickCount, 1);
    run.ticks(300);
    EXPECT_EQ(run.triggers, Ticks{60});
}

TEST(StartupTrigger, SkippedWhenASynchronisationCameFirst) {
    TickRun run{dailyAt(3, 0, 0)};
    run.ticks(30);
    run.state.SyncDone = true;  // a manual synchronisation reached the clock setting
    // With the flag already set at tick 30, tick 60 passes like any other.
    run.ticks(300);
    EXPECT_TRUE(run.triggers.empty());
}

// Ticks with the switch off still count but never fire; tick 100, the first active one past 60,
// sets the flag without firing, so the start-up trigger is not made up later.
TEST(StartupTrigger, LostWhenTheSwitchIsOffAtTheSixtiethTick) {
    TickRun run{dailyAt(3, 0, 0)};
    run.ticks(99, false);
    EXPECT_EQ(run.state.TickCount, 99);
    EXPECT_FALSE(run.state.SyncDone);
    run.ticks(1);
    EXPECT_TRUE(run.state.SyncDone);
    run.ticks(300);
    EXPECT_TRUE(run.triggers.empty());
}

// Over 4000 ticks, more than an hour, with an unknown mode number, only the start-up trigger at
// tick 60 fires.
TEST(StartupTrigger, FiresWhateverTheModeHolds) {
    TickRun run;
    run.record.SyncMode = 7;
    run.ticks(4000);
    EXPECT_EQ(run.triggers, Ticks{60});
}

// 10:00:30 is reached at tick 31, but with the switch off only the count moves.
TEST(SwitchOff, CountsTicksAndChangesNothingElse) {
    TickRun run{dailyAt(10, 0, 30)};
    run.record.SyncMode = ModeInterval;  // interval 00:00:00 would fire on every evaluated tick
    run.ticks(120, false);
    EXPECT_TRUE(run.triggers.empty());
    EXPECT_EQ(run.state.TickCount, 120);
    EXPECT_FALSE(run.state.SyncDone);
    EXPECT_FALSE(run.state.lastTriggerMinute.has_value());
}

// The count resets on each trigger, so 30 seconds fire at 30, 60, 90 and 120; each tick adds at
// most one entry, even where the start-up trigger also falls at 60.
TEST(IntervalMode, CountsTicksFromTheLastTrigger) {
    TickRun every30;
    every30.record.SyncMode = ModeInterval;
    every30.record.IntervalTime = timeOfDay(0, 0, 30);
    every30.ticks(120);
    EXPECT_EQ(every30.triggers, (Ticks{30, 60, 90, 120}));

    // The copy keeps state and tick, so numbering continues at 121.
    TickRun everyTick = every30;
    everyTick.record.IntervalTime = timeOfDay(0, 0, 0);
    everyTick.triggers.clear();
    everyTick.ticks(3);
    EXPECT_EQ(everyTick.triggers, (Ticks{121, 122, 123}));
}

// The ticks off raise the count past 1800, so tick 2001, the first active one, fires; after each
// reset 1800 more ticks reach 3801 and 5601.
TEST(IntervalMode, TicksWhileOffCountTowardsTheInterval) {
    TickRun run;
    run.record.SyncMode = ModeInterval;
    run.record.IntervalTime = timeOfDay(0, 30, 0);
    run.ticks(2000, false);
    run.ticks(3700);
    EXPECT_EQ(run.triggers, (Ticks{2001, 3801, 5601}));
}

// The hourly mode, started at `start` with the start-up synchronisation already done.
TickRun hourlyRun(int minute, DateTime start) {
    // SyncDone is set so the tick-60 start-up trigger cannot mix with the hourly ones.
    TickRun run;
    run.record.SyncMode = ModeHourly;
    run.record.HourlyMinute = minute;
    run.state.SyncDone = true;
    run.now = start;
    return run;
}

// Ticks 11, 3611 and 7211 are 08:15:00, 09:15:00 and 10:15:00; the rest of each such minute stays
// quiet.
TEST(HourlyMode, FiresOnceInEachOccurrenceOfItsMinute) {
    TickRun run = hourlyRun(15, at(2007, 6, 13, 8, 14, 50));
    run.ticks(2 * 3600 + 100);  // 08:14:50 to 10:16:30
    EXPECT_EQ(run.triggers, (Ticks{11, 3611, 7211}));
}

// Tick 41, at 08:15:30, is the first active tick in minute 15.
TEST(HourlyMode, FirstEvaluatedTickOfTheMinuteFires) {
    TickRun run = hourlyRun(15, at(2007, 6, 13, 8, 14, 50));
    run.ticks(40, false);  // off until 08:15:29
    run.ticks(60);
    EXPECT_EQ(run.triggers, Ticks{41});
}

TEST(HourlyMode, ATriggerOfAnotherModeInTheMinuteCounts) {
    // The daily mode fires at 08:15:00; the schedule then turns hourly at minute 15.
    TickRun run = hourlyRun(15, at(2007, 6, 13, 8, 14, 58));
    run.record.SyncMode = ModeDaily;
    run.record.DailyTime = timeOfDay(8, 15, 0);
    run.ticks(5);
    // At tick 6, 08:15:03, minute 15 is already recorded from the daily trigger at tick 3, so the
    // hourly mode stays quiet through the last tick at 08:16:02.
    run.record.SyncMode = ModeHourly;
    run.ticks(60);
    EXPECT_EQ(run.triggers, Ticks{3});
}

// Tick 1 fires; ticks 6 to 10 repeat the same minute; tick 11, an hour back, fires; tick 16 fires
// too, so the remembered minute includes the date.
TEST(HourlyMode, ClockSetBackIntoTheMinute) {
    TickRun run = hourlyRun(15, at(2007, 6, 13, 8, 15, 0));
    run.ticks(5);
    run.now = at(2007, 6, 13, 8, 15, 1);  // back within the same occurrence: no second trigger
    run.ticks(5);
    run.now = at(2007, 6, 13, 7, 15, 30);  // back an hour: a new occurrence
    run.ticks(5);
    run.now = at(2007, 6, 14, 7, 15, 30);  // the same hour and minute a day later
    run.ticks(5);
    EXPECT_EQ(run.triggers, (Ticks{1, 11, 16}));
}

// Tick 1 reads as 08:00:00 and fires; ticks 2 and 3 stay in minute 0.
TEST(HourlyMode, RoundedTickBelongsToTheMinuteItReadsAs) {
    // 07:59:59.9996 reads as 08:00:00, and 08:00:00.9996 after it is in the same minute.
    TickRun run = hourlyRun(0, DateTime(at(2007, 6, 13, 8).days() - 0.0004 / 86400));
    run.ticks(3);
    EXPECT_EQ(run.triggers, Ticks{1});
}

TEST(HourlyMode, MinutesOutsideTheHourNeverFire) {
    for (int minute : {60, -1, INT_MIN}) {
        SCOPED_TRACE(minute);
        TickRun run = hourlyRun(minute, at(2007, 6, 13, 8, 0, 0));
        run.ticks(3 * 3600);
        EXPECT_TRUE(run.triggers.empty());
    }
}

// Single ticks long after start-up: does this tick fire for this record?
TEST(ModeTests, CompareTheChosenSecondDayAndWeekday) {
    // Index 1 acts as Sunday: 2007-06-17 is a Sunday and fires, and only the flag value 1 counts.
    ScheduleRecord sundayEight;
    sundayEight.SyncMode = ModeWeekly;
    sundayEight.WeeklyTime = timeOfDay(8, 0, 0);
    sundayEight.WeeklyDays[1] = 1;
    ScheduleRecord noWeekday = sundayEight;
    noWeekday.WeeklyDays[1] = 0;
    ScheduleRecord flagTwo = sundayEight;
    flagTwo.WeeklyDays[1] = 2;

    ScheduleRecord roundedDaily = dailyAt(0, 0, 0);
    roundedDaily.DailyTime = DateTime(at(1999, 1, 1, 8).days() - 0.0004 / 86400);  // 07:59:59.9996

    // Day 31 fires only in a month that has it; no earlier or later day stands in for it.
    auto monthly = [](int day) {
        ScheduleRecord r;
        r.SyncMode = ModeMonthly;
        r.MonthlyDay = day;
        r.MonthlyTime = timeOfDay(6, 30, 0);
        return r;
    };
    ScheduleRecord mode5 = dailyAt(8, 0, 0);
    mode5.SyncMode = 5;

    struct Row {
        const char* name;
        ScheduleRecord record;
        DateTime now;
        bool trigger;
    };
    // The first row carries 999 ms and still matches 08:00:00, while one second either side does
    // not.
    const Row rows[] = {
        {"daily, the second", dailyAt(8, 0, 0), at(2007, 6, 13, 8, 0, 0, 999), true},
        {"daily, a second early", dailyAt(8, 0, 0), at(2007, 6, 13, 7, 59, 59), false},
        {"daily, a second late", dailyAt(8, 0, 0), at(2007, 6, 13, 8, 0, 1), false},
        {"daily, 07:59:59.9996 is 08:00:00", roundedDaily, at(2010, 1, 2, 8), true},
        {"weekly, Sunday", sundayEight, at(2007, 6, 17, 8), true},
        {"weekly, Monday", sundayEight, at(2007, 6, 18, 8), false},
        {"weekly, Sunday at another time", sundayEight, at(2007, 6, 17, 9), false},
        {"weekly, no flag", noWeekday, at(2007, 6, 17, 8), false},
        {"weekly, flag 2", flagTwo, at(2007, 6, 17, 8), false},
        {"monthly, 31 January", monthly(31), at(2007, 1, 31, 6, 30), true},
        {"monthly, 28 February", monthly(31), at(2007, 2, 28, 6, 30), false},
        {"monthly, 1 March", monthly(31), at(2007, 3, 1, 6, 30), false},
        {"monthly, 30 April", monthly(31), at(2007, 4, 30, 6, 30), false},
        {"monthly, 30 June", monthly(31), at(2007, 6, 30, 6, 30), false},
        {"monthly, 30 September", monthly(31), at(2007, 9, 30, 6, 30), false},
        {"monthly, 30 November", monthly(31), at(2007, 11, 30, 6, 30), false},
        {"monthly, day 0", monthly(0), at(2007, 1, 31, 6, 30), false},
        {"monthly, day 32", monthly(32), at(2007, 1, 31, 6, 30), false},
        {"mode 5", mode5, at(2007, 6, 13, 8), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts at count 500 with start-up done and no minute recorded: a trigger resets
        // the count and records a minute, otherwise the count becomes 501.
        const TickOutcome out = EvaluateSchedule(r.now, true, r.record, {500, true, {}});
        EXPECT_EQ(out.trigger, r.trigger);
        EXPECT_EQ(out.state.TickCount, r.trigger ? 0 : 501);
        EXPECT_EQ(out.state.lastTriggerMinute.has_value(), r.trigger);
    }
}

// 0 to 4 are kept, every other value becomes 1, and HourlyMinute, 75 here, is left as it is.
TEST(NormaliseSyncMode, BringsUnknownModesToHourly) {
    const std::pair<std::int32_t, std::int32_t> rows[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1}, {9, 1}, {-1, 1}, {INT32_MIN, 1}};
    for (const auto& [stored, normalised] : rows) {
        SCOPED_TRACE(stored);
        ScheduleRecord record;
        record.SyncMode = stored;
        record.HourlyMinute = 75;
        normaliseSyncMode(record);
        EXPECT_EQ(record.SyncMode, normalised);
        EXPECT_EQ(record.HourlyMinute, 75);
    }
}

}  // namespace
}  // namespace schedule
