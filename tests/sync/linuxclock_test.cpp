// The Linux clock for real: local fields to UTC and the bias under zones set through TZ (never
// the machine's own zone), and a refused clock setting. That test only runs in a process without
// CAP_SYS_TIME (bit 25 of CapEff in /proc/self/status), so it can never move the clock:
//   setpriv --bounding-set=-sys_time --inh-caps=-sys_time -- linuxclock_test
#include "sync/linuxclock.h"
#include "support/capabilities.h"
#include "support/timezonetest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace timesync {
namespace {

using LinuxClockTest = testsupport::TimeZoneTest;

TEST_F(LinuxClockTest, LocalFieldsStandForTheirUniversalTime) {
    struct Row {
        const char* zone;
        DateFields local;
        std::int64_t unixMicros;
    };
    const Row rows[] = {
        {"UTC", {2007, 1, 1, 0, 0, 0, 0}, 1167609600'000000},
        {"UTC", {2007, 1, 1, 0, 0, 0, 250}, 1167609600'250000},
        {"UTC", {2007, 1, 1, 24, 0, 0, 0}, 1167696000'000000},
        {"UTC", {1969, 12, 31, 23, 59, 59, 0}, -1'000000},
        {"UTC", {2036, 2, 7, 6, 28, 16, 0}, 2085978496'000000},
        {"Europe/Berlin", {2007, 1, 1, 0, 0, 0, 0}, 1167609600'000000 - 3600'000000},
        {"Europe/Berlin", {2007, 7, 1, 12, 0, 0, 999}, 1183284000'999000},
        {"America/New_York", {2007, 1, 1, 0, 0, 0, 0}, 1167609600'000000 + 5 * 3600'000000LL},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.zone << ' ' << r.local.year << '-' << r.local.month
                                        << '-' << r.local.day << ' ' << r.local.hour);
        useZone(r.zone);
        EXPECT_EQ(localFieldsToUnixMicros(r.local), r.unixMicros);
    }
    EXPECT_EQ(localFieldsToUnixMicros({2007, 13, 1, 0, 0, 0, 0}), std::nullopt);
    EXPECT_EQ(localFieldsToUnixMicros({2007, 2, 29, 0, 0, 0, 0}), std::nullopt);
}

TEST_F(LinuxClockTest, InstantsAndTheirLocalTimeFollowTheZone) {
    struct Row {
        const char* zone;
        std::int64_t unixSeconds;
        DateFields local;
    };
    const Row rows[] = {
        {"UTC", 1167609600, {2007, 1, 1, 0, 0, 0, 0}},
        {"Europe/Berlin", 1167609600, {2007, 1, 1, 1, 0, 0, 0}},
        {"Europe/Berlin", 1183284000, {2007, 7, 1, 12, 0, 0, 0}},
        // 25 October 2026: 00:30 and 01:30 UTC are both 02:30 in Berlin.
        {"Europe/Berlin", 1792888200, {2026, 10, 25, 2, 30, 0, 0}},
        {"Europe/Berlin", 1792891800, {2026, 10, 25, 2, 30, 0, 0}},
        {"America/New_York", 1167609600, {2006, 12, 31, 19, 0, 0, 0}},
        {"Asia/Kathmandu", 1167609600, {2007, 1, 1, 5, 45, 0, 0}},
        {"Australia/Lord_Howe", 1167609600, {2007, 1, 1, 11, 0, 0, 0}},
    };
    LinuxClock clock;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.zone << ' ' << r.unixSeconds);
        useZone(r.zone);
        const DateTime instant = fromUnixMicros(r.unixSeconds * 1'000'000);
        EXPECT_EQ(unixMicrosOf(instant), r.unixSeconds * 1'000'000);
        EXPECT_EQ(clock.localTimeOf(instant).fields(), r.local);
    }
    EXPECT_EQ(unixMicrosOf(fromUnixMicros(-1'250'000)), -1'250'000);
}

TEST_F(LinuxClockTest, NowIsLocalWallClockTimeWithMilliseconds) {
    LinuxClock clock;
    useZone("UTC");
    const DateTime utc = clock.now();
    useZone("Europe/Berlin");
    const DateTime berlin = clock.now();
    // One or two hours ahead of UTC, depending on today's season; the reads lie milliseconds apart.
    const auto minutesAhead = std::lround((berlin.days() - utc.days()) * 1440);
    EXPECT_TRUE(minutesAhead == 60 || minutesAhead == 120) << minutesAhead;

    bool sawMilliseconds = false;
    for (int i = 0; i < 50 && !sawMilliseconds; ++i) {
        sawMilliseconds = clock.now().fields().millisecond != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_TRUE(sawMilliseconds);
}

TEST_F(LinuxClockTest, SettingWithoutTheCapabilityIsReportedAsRefused) {
    ASSERT_FALSE(testsupport::maySetClock())
        << "THIS PROCESS HAS CAP_SYS_TIME: refusing to call the clock setter, which would move "
           "the machine's clock. Run it as: setpriv --bounding-set=-sys_time "
           "--inh-caps=-sys_time -- linuxclock_test";

    LinuxClock clock;
    useZone("UTC");
    // The current time: were the kernel to accept it after all, the clock would barely move.
    const SetClockResult refused = clock.setLocalTime(clock.now().fields());
    EXPECT_EQ(refused.status, SetClockStatus::NoPermission);
    EXPECT_FALSE(refused.detail.empty());
    const SetClockResult refusedInstant = clock.setTime(clock.nowUtc());
    EXPECT_EQ(refusedInstant.status, SetClockStatus::NoPermission);

    const SetClockResult invalid = clock.setLocalTime({2007, 2, 30, 0, 0, 0, 0});
    EXPECT_EQ(invalid.status, SetClockStatus::Failed);
    EXPECT_FALSE(invalid.detail.empty());
}

}  // namespace
}  // namespace timesync
