// The received-time correction against a fake local clock: the reply's decoding across the 2036
// era boundary, the European summer-time window, the season and bias shift, and the steps of a
// whole pass (plausibility before the offset, the offset, the switches, a refused setting).
#include "sync/correction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "support/dates.h"
#include "support/fakeclock.h"

namespace timesync {

void PrintTo(const DateFields& f, std::ostream* os) {
    *os << f.year << '-' << f.month << '-' << f.day << ' ' << f.hour << ':' << f.minute << ':'
        << f.second << '.' << f.millisecond;
}

namespace {

using testsupport::FakeClock;

using testsupport::at;

DateFields fieldsAt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return {y, mo, d, h, mi, s, 0};
}

// The reply a server sends for the given universal time (the count modulo 2^32).
TimeReply replyFor(DateTime utc) {
    const auto seconds = static_cast<std::uint64_t>(std::llround((utc.days() - 2.0) * 86400));
    return {static_cast<std::uint8_t>(seconds >> 24), static_cast<std::uint8_t>(seconds >> 16),
            static_cast<std::uint8_t>(seconds >> 8), static_cast<std::uint8_t>(seconds)};
}

TEST(TimeProtocolToDateTime, ReadsBothErasOfTheCount) {
    struct Row {
        TimeReply bytes;
        DateFields fields;
    };
    const Row rows[] = {
        {{0xC9, 0x42, 0xCD, 0x80}, fieldsAt(2007, 1, 1)},
        {{0x80, 0x00, 0x00, 0x00}, fieldsAt(1968, 1, 20, 3, 14, 8)},
        {{0xFF, 0xFF, 0xFF, 0xFF}, fieldsAt(2036, 2, 7, 6, 28, 15)},
        {{0x00, 0x00, 0x00, 0x00}, fieldsAt(2036, 2, 7, 6, 28, 16)},
        {{0x7F, 0xFF, 0xFF, 0xFF}, fieldsAt(2104, 2, 26, 9, 42, 23)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << int(r.bytes[0]) << ' ' << int(r.bytes[1])
                                        << ' ' << int(r.bytes[2]) << ' ' << int(r.bytes[3]));
        EXPECT_EQ(TimeProtocolToDateTime(r.bytes).fields(), r.fields);
    }
    EXPECT_EQ(TimeProtocolToDateTime({0xC9, 0x42, 0xCD, 0x80}).days(), 39083.0);
}

TEST(ComputeSummerTimeWindow, LastSundaysOfMarchAndOctober) {
    struct Row {
        DateTime now;
        DateFields start, end;
    };
    const Row rows[] = {
        {at(2007, 1, 31, 13, 14, 15, 678), fieldsAt(2007, 3, 25, 2), fieldsAt(2007, 10, 28, 3)},
        {at(2007, 11, 30), fieldsAt(2007, 3, 25, 2), fieldsAt(2007, 10, 28, 3)},
        {at(2013, 7, 15, 9), fieldsAt(2013, 3, 31, 2), fieldsAt(2013, 10, 27, 3)},
        {at(2024, 2, 29, 23, 59, 59, 999), fieldsAt(2024, 3, 31, 2), fieldsAt(2024, 10, 27, 3)},
        {at(2024, 12, 31, 23, 59, 59, 999), fieldsAt(2024, 3, 31, 2), fieldsAt(2024, 10, 27, 3)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.now.days());
        const SummerTimeWindow w = ComputeSummerTimeWindow(r.now);
        EXPECT_EQ(w.SummerTimeStart.fields(), r.start);
        EXPECT_EQ(w.SummerTimeEnd.fields(), r.end);
    }
}

TEST(ApplyLocalTimeCorrection, ShiftsByBiasOrTwiceTheBiasBySeason) {
    struct Row {
        const char* name;
        DateTime localNow;
        int bias;
        std::int64_t shiftMinutes;
    };
    const Row rows[] = {
        {"January", at(2007, 1, 15, 12), -60, 60},
        {"July", at(2007, 7, 15, 12), -60, 120},
        {"at the start second", at(2007, 3, 25, 2, 0, 0, 999), -60, 60},
        {"one second after the start", at(2007, 3, 25, 2, 0, 1), -60, 120},
        {"one second before the end", at(2007, 10, 28, 2, 59, 59), -60, 120},
        {"at the end second", at(2007, 10, 28, 3), -60, 60},
        {"2013 starts on 31 March", at(2013, 3, 31, 2, 0, 1), -60, 120},
        {"2024 not yet on 30 March", at(2024, 3, 30, 12), -60, 60},
        {"west of UTC, winter", at(2007, 1, 15, 12), 300, -300},
        {"west of UTC, summer", at(2007, 7, 15, 12), 300, -600},
        {"UTC", at(2007, 7, 15, 12), 0, 0},
    };
    const DateTime t = at(2007, 5, 5, 10);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeClock clock;
        clock.current = r.localNow;
        clock.bias = r.bias;
        EXPECT_EQ(applyLocalTimeCorrection(t, clock).fields(),
                  t.addMinutes(r.shiftMinutes).fields());
        EXPECT_TRUE(clock.settings.empty());
    }
}

class ApplyReceivedTimeTest : public testing::Test {
protected:
    ApplyReceivedTimeTest() {
        m_clock.current = at(2007, 1, 15, 12);
        m_clock.bias = -60;
    }

    ApplyResult apply(DateTime receivedUtc) {
        return ApplyReceivedTime(replyFor(receivedUtc), m_settings, m_clock);
    }

    FakeClock m_clock;
    CorrectionSettings m_settings;
};

TEST_F(ApplyReceivedTimeTest, DropsRepliesThreeHoursOrMoreFromTheLocalClock) {
    struct Row {
        DateTime received;
        ApplyOutcome outcome;
    };
    const Row rows[] = {
        {at(2007, 1, 15, 9, 0, 1), ApplyOutcome::ClockSet},
        {at(2007, 1, 15, 14, 59, 59), ApplyOutcome::ClockSet},
        {at(2007, 1, 15, 8, 59, 59), ApplyOutcome::Implausible},
        {at(2007, 1, 15, 15, 0, 1), ApplyOutcome::Implausible},
        {at(2007, 1, 15, 15), ApplyOutcome::Implausible},
        {at(1968, 1, 20, 3, 14, 8), ApplyOutcome::Implausible},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.received.days());
        m_clock.settings.clear();
        m_clock.refreshCount = 0;
        const ApplyResult result = apply(r.received);
        EXPECT_EQ(result.outcome, r.outcome);
        if (r.outcome == ApplyOutcome::ClockSet) {
            ASSERT_EQ(m_clock.settings.size(), 1u);
            EXPECT_EQ(m_clock.settings[0], r.received.fields());
            EXPECT_EQ(result.time.fields(), r.received.fields());
            EXPECT_EQ(m_clock.refreshCount, 1);
        } else {
            EXPECT_TRUE(m_clock.settings.empty());
            EXPECT_EQ(m_clock.refreshCount, 0);
            EXPECT_FALSE(result.reachedClockSetting());
        }
    }
}

TEST_F(ApplyReceivedTimeTest, AddsTheOffsetsTimeOfDayAfterThePlausibilityTest) {
    struct Row {
        DateTime offset;
        std::int64_t seconds;
    };
    const Row rows[] = {
        {at(1899, 12, 30, 1, 30), 5400},
        {at(1899, 12, 30, 23, 59, 59), 86399},
        // Far beyond the plausibility limit, yet added after the test.
        {at(1899, 12, 30, 10), 36000},
        // The date and the milliseconds of the picker do not count.
        {at(2021, 6, 3, 0, 0, 7, 900), 7},
    };
    const DateTime received = at(2007, 1, 15, 11, 0, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.seconds);
        m_clock.settings.clear();
        m_settings.offset = r.offset;
        const ApplyResult result = apply(received);
        EXPECT_EQ(result.outcome, ApplyOutcome::ClockSet);
        ASSERT_EQ(m_clock.settings.size(), 1u);
        EXPECT_EQ(m_clock.settings[0], received.addSeconds(r.seconds).fields());
    }
}

TEST_F(ApplyReceivedTimeTest, EachCheckedSwitchAppliesTheWholeCorrection) {
    struct Row {
        const char* name;
        DateTime localNow;
        bool useUtc, summerTimeAuto;
        std::int64_t shiftMinutes;
    };
    const Row rows[] = {
        {"January, neither", at(2007, 1, 15, 12), false, false, 0},
        {"January, UTC", at(2007, 1, 15, 12), true, false, 60},
        {"January, summer time", at(2007, 1, 15, 12), false, true, 60},
        {"January, both", at(2007, 1, 15, 12), true, true, 120},
        {"July, UTC", at(2007, 7, 15, 12), true, false, 120},
        {"July, summer time", at(2007, 7, 15, 12), false, true, 120},
        {"July, both", at(2007, 7, 15, 12), true, true, 240},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        m_clock.settings.clear();
        m_clock.current = r.localNow;
        m_settings.useUtc = r.useUtc;
        m_settings.summerTimeAuto = r.summerTimeAuto;
        m_settings.offset = at(1899, 12, 30, 0, 0, 30);
        // The reply is an hour behind the local clock, as universal time is in CET.
        const DateTime received = r.localNow.addMinutes(-60);
        const ApplyResult result = apply(received);
        ASSERT_EQ(result.outcome, ApplyOutcome::ClockSet);
        const DateFields expected = received.addSeconds(30).addMinutes(r.shiftMinutes).fields();
        EXPECT_EQ(result.time.fields(), expected);
        ASSERT_EQ(m_clock.settings.size(), 1u);
        EXPECT_EQ(m_clock.settings[0], expected);
    }
}

TEST_F(ApplyReceivedTimeTest, ZoneFiveHoursWestFailsThePlausibilityTest) {
    m_clock.bias = 300;
    m_settings.useUtc = true;
    const ApplyResult result = apply(m_clock.current.addMinutes(300));
    EXPECT_EQ(result.outcome, ApplyOutcome::Implausible);
    EXPECT_TRUE(m_clock.settings.empty());
}

TEST_F(ApplyReceivedTimeTest, SetsTheClockAfterTheEraBoundary) {
    m_clock.current = at(2036, 2, 7, 6, 30);
    const ApplyResult result = ApplyReceivedTime({0x00, 0x00, 0x00, 0x10}, m_settings, m_clock);
    EXPECT_EQ(result.outcome, ApplyOutcome::ClockSet);
    ASSERT_EQ(m_clock.settings.size(), 1u);
    EXPECT_EQ(m_clock.settings[0], fieldsAt(2036, 2, 7, 6, 28, 32));
}

TEST_F(ApplyReceivedTimeTest, ReportsARefusedSettingAsRefused) {
    const SetClockStatus refusals[] = {SetClockStatus::NoPermission,
                                       SetClockStatus::AutomaticSyncActive, SetClockStatus::Failed};
    for (SetClockStatus status : refusals) {
        SCOPED_TRACE(static_cast<int>(status));
        m_clock.answer = {status, "Operation not permitted"};
        const ApplyResult result = apply(at(2007, 1, 15, 11));
        EXPECT_EQ(result.outcome, ApplyOutcome::ClockRefused);
        EXPECT_TRUE(result.reachedClockSetting());
        EXPECT_EQ(result.setResult.status, status);
        EXPECT_EQ(result.setResult.detail, "Operation not permitted");
        EXPECT_EQ(result.time.fields(), fieldsAt(2007, 1, 15, 11));
    }
    m_clock.answer = {};
    const ApplyResult accepted = apply(at(2007, 1, 15, 11));
    EXPECT_EQ(accepted.outcome, ApplyOutcome::ClockSet);
    EXPECT_TRUE(accepted.reachedClockSetting());
}

}  // namespace
}  // namespace timesync
