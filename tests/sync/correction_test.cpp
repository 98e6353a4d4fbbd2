// The received-time correction: the reply's decoding across the 2036 era boundary; the instant
// the clock is set to in zones around the world, under the real zone database; and the steps of
// a whole pass against a fake clock (plausibility before the offset, the offset, a refusal, an
// answer that comes later).
#include "sync/correction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/dates.h"
#include "support/fakeclock.h"
#include "support/timezonetest.h"
#include "sync/linuxclock.h"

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

// The real zone database under a TZ the test sets; the clock's instant is the test's, and a
// setting is recorded as the instant it asks for (a wall time through mktime, as the program
// does), never made.
class ZoneClock : public LinuxClock {
public:
    DateTime utcNow;
    std::vector<std::int64_t> setMicros;

    DateTime nowUtc() override { return utcNow; }
    SetClockResult setTime(DateTime utc) override {
        setMicros.push_back(unixMicrosOf(utc));
        return {};
    }
};

using ZoneTest = testsupport::TimeZoneTest;

enum class Switches { Neither, Utc, SummerTime, Both };

struct ZoneRow {
    const char* name;
    const char* zone;
    DateTime clockUtc;  // the computer's clock, universal time
    DateTime reply;     // what the server sends
    Switches switches;
    std::optional<DateTime> setTo;  // the instant the clock is set to (universal time), if any
    int offsetSeconds = 0;
};

TEST_F(ZoneTest, TheClockIsSetToTheServersInstantInEveryZone) {
    using S = Switches;
    const DateTime noon = at(2026, 7, 15, 12);
    const DateTime winterNoon = at(2026, 1, 15, 12);
    const ZoneRow rows[] = {
        {"Berlin, January, both", "Europe/Berlin", winterNoon, winterNoon, S::Both, winterNoon},
        {"Berlin, July, both", "Europe/Berlin", noon, noon, S::Both, noon},
        {"Berlin, July, UTC", "Europe/Berlin", noon, noon, S::Utc, noon},
        {"Berlin, July, summer time", "Europe/Berlin", noon, noon, S::SummerTime, noon},
        // 29 March 2026, 01:00 UTC: 02:00 CET becomes 03:00 CEST.
        {"Berlin, summer time begins", "Europe/Berlin", at(2026, 3, 29, 1),
         at(2026, 3, 29, 1, 0, 1), S::Utc, at(2026, 3, 29, 1, 0, 1)},
        // 25 October 2026: 02:30 comes twice, at 00:30 and at 01:30 UTC.
        {"Berlin, repeated hour, first", "Europe/Berlin", at(2026, 10, 25, 0, 30),
         at(2026, 10, 25, 0, 30, 5), S::Utc, at(2026, 10, 25, 0, 30, 5)},
        {"Berlin, repeated hour, second", "Europe/Berlin", at(2026, 10, 25, 1, 30),
         at(2026, 10, 25, 1, 30, 5), S::Utc, at(2026, 10, 25, 1, 30, 5)},
        {"London, July, summer time", "Europe/London", noon, noon, S::SummerTime, noon},
        {"London, January, UTC", "Europe/London", winterNoon, winterNoon, S::Utc, winterNoon},
        {"Helsinki, July, UTC", "Europe/Helsinki", noon, noon, S::Utc, noon},
        {"Helsinki, January, summer time", "Europe/Helsinki", winterNoon, winterNoon, S::SummerTime,
         winterNoon},
        {"New York, July, UTC", "America/New_York", noon, noon, S::Utc, noon},
        {"New York, January, both", "America/New_York", winterNoon, winterNoon, S::Both,
         winterNoon},
        {"Tokyo, UTC", "Asia/Tokyo", noon, noon, S::Utc, noon},
        {"Kathmandu (+5:45), UTC", "Asia/Kathmandu", noon, noon, S::Utc, noon},
        {"Lord Howe, January (half-hour summer shift)", "Australia/Lord_Howe", winterNoon,
         winterNoon, S::SummerTime, winterNoon},
        {"Lord Howe, July", "Australia/Lord_Howe", noon, noon, S::Utc, noon},
        // Neither switch: a server that sends local wall-clock time.
        {"Berlin, July, neither, local server", "Europe/Berlin", noon, at(2026, 7, 15, 14, 0, 5),
         S::Neither, at(2026, 7, 15, 12, 0, 5)},
        {"New York, January, neither, local server", "America/New_York", winterNoon,
         at(2026, 1, 15, 7, 0, 5), S::Neither, at(2026, 1, 15, 12, 0, 5)},
        {"Berlin, neither, universal server: taken as wall time", "Europe/Berlin", noon, noon,
         S::Neither, at(2026, 7, 15, 10)},
        // The offset comes after the plausibility test.
        {"Berlin, UTC, offset 10:00:00", "Europe/Berlin", noon, noon, S::Utc, at(2026, 7, 15, 22),
         36000},
        // Plausibility, like with like: universal time against universal time.
        {"UTC, 09:00:01 passes", "UTC", noon, at(2026, 7, 15, 9, 0, 1), S::Utc,
         at(2026, 7, 15, 9, 0, 1)},
        {"UTC, 14:59:59 passes", "UTC", noon, at(2026, 7, 15, 14, 59, 59), S::Utc,
         at(2026, 7, 15, 14, 59, 59)},
        {"UTC, 08:59:59 stops", "UTC", noon, at(2026, 7, 15, 8, 59, 59), S::Utc, std::nullopt},
        {"UTC, 15:00:01 stops", "UTC", noon, at(2026, 7, 15, 15, 0, 1), S::Utc, std::nullopt},
        {"Tokyo, 09:00:01 passes", "Asia/Tokyo", noon, at(2026, 7, 15, 9, 0, 1), S::Both,
         at(2026, 7, 15, 9, 0, 1)},
        {"Tokyo, 14:59:59 passes", "Asia/Tokyo", noon, at(2026, 7, 15, 14, 59, 59), S::Both,
         at(2026, 7, 15, 14, 59, 59)},
        {"Tokyo, 08:59:59 stops", "Asia/Tokyo", noon, at(2026, 7, 15, 8, 59, 59), S::Both,
         std::nullopt},
        {"Tokyo, 15:00:01 stops", "Asia/Tokyo", noon, at(2026, 7, 15, 15, 0, 1), S::Both,
         std::nullopt},
        {"Berlin, UTC, server 4 h fast", "Europe/Berlin", noon, at(2026, 7, 15, 16), S::Utc,
         std::nullopt},
        {"Berlin, neither, local server 3 h behind", "Europe/Berlin", noon, at(2026, 7, 15, 11),
         S::Neither, std::nullopt},
    };
    for (const ZoneRow& r : rows) {
        SCOPED_TRACE(r.name);
        useZone(r.zone);
        ZoneClock clock;
        clock.utcNow = r.clockUtc;
        CorrectionSettings settings;
        settings.useUtc = r.switches == Switches::Utc || r.switches == Switches::Both;
        settings.summerTimeAuto =
            r.switches == Switches::SummerTime || r.switches == Switches::Both;
        settings.offset = at(1899, 12, 30).addSeconds(r.offsetSeconds);

        const ApplyResult result = ApplyReceivedTime(replyFor(r.reply), settings, clock);
        if (!r.setTo) {
            EXPECT_EQ(result.outcome, ApplyOutcome::Implausible);
            EXPECT_TRUE(clock.setMicros.empty());
            continue;
        }
        EXPECT_EQ(result.outcome, ApplyOutcome::ClockSet);
        ASSERT_EQ(clock.setMicros.size(), 1u);
        EXPECT_EQ(clock.setMicros[0], unixMicrosOf(*r.setTo));
        // Panel 2 shows the new time as local time of the zone.
        EXPECT_EQ(result.time.fields(), clock.localTimeOf(*r.setTo).fields());
    }
}

class ApplyReceivedTimeTest : public testing::Test {
protected:
    ApplyReceivedTimeTest() { m_clock.current = at(2007, 1, 15, 12); }

    ApplyResult apply(DateTime receivedUtc) {
        return ApplyReceivedTime(replyFor(receivedUtc), m_settings, m_clock);
    }

    FakeClock m_clock;
    CorrectionSettings m_settings;
};

// With neither switch the reply is local wall-clock time, tested against the wall clock.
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
        const ApplyResult result = apply(r.received);
        EXPECT_EQ(result.outcome, r.outcome);
        if (r.outcome == ApplyOutcome::ClockSet) {
            ASSERT_EQ(m_clock.settings.size(), 1u);
            EXPECT_EQ(m_clock.settings[0], r.received.fields());
            EXPECT_EQ(result.time.fields(), r.received.fields());
        } else {
            EXPECT_TRUE(m_clock.settings.empty());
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

// What the log reports: the reply's distance from the clock and the step the clock makes, both
// like with like and signed.
TEST_F(ApplyReceivedTimeTest, MeasuresTheDistanceAndTheStep) {
    struct Row {
        const char* name;
        bool universal;
        DateTime received;
        int offsetSeconds;
        ApplyOutcome outcome;
        double distance, step;
    };
    // The clock shows 12:00:00 local time, 11:00:00 universal time.
    const Row rows[] = {
        {"universal, 5 s ahead", true, at(2007, 1, 15, 11, 0, 5), 0, ApplyOutcome::ClockSet, 5, 5},
        {"universal, offset", true, at(2007, 1, 15, 10, 59, 0), 90, ApplyOutcome::ClockSet, -60,
         30},
        {"wall time, behind", false, at(2007, 1, 15, 11, 0, 5), 0, ApplyOutcome::ClockSet, -3595,
         -3595},
        {"universal, implausible", true, at(2007, 1, 15, 14, 0, 0), 0, ApplyOutcome::Implausible,
         3 * 3600, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        m_settings.useUtc = r.universal;
        m_settings.offset = at(1899, 12, 30).addSeconds(r.offsetSeconds);
        const ApplyResult result = apply(r.received);
        EXPECT_EQ(result.outcome, r.outcome);
        EXPECT_NEAR(result.distanceSeconds, r.distance, 0.001);
        EXPECT_NEAR(result.stepSeconds, r.step, 0.001);
    }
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

// A request ends as ApplyReceivedTime would, once the clock has answered, for a reply of either
// kind, with the interaction passed on; a reply that fails a test is answered at once, unasked.
TEST_F(ApplyReceivedTimeTest, RequestIsAnsweredWhenTheClockAnswers) {
    m_clock.holdAnswers = true;
    m_clock.answer = {SetClockStatus::NoPermission, "refused"};
    for (const bool universal : {false, true}) {
        SCOPED_TRACE(universal);
        m_settings.useUtc = universal;
        std::optional<ApplyResult> result;
        requestReceivedTime(replyFor(at(2007, 1, 15, 11)), m_settings, m_clock, Interaction::None,
                            [&result](const ApplyResult& r) { result = r; });
        EXPECT_FALSE(result.has_value());
        EXPECT_EQ(m_clock.answerHeld(), 1u);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->outcome, ApplyOutcome::ClockRefused);
        EXPECT_EQ(result->setResult.detail, "refused");
        EXPECT_EQ(result->time.fields(), fieldsAt(2007, 1, 15, universal ? 12 : 11));
    }
    EXPECT_EQ(m_clock.interactions, (std::vector{Interaction::None, Interaction::None}));

    std::optional<ApplyResult> dropped;
    requestReceivedTime(replyFor(at(2007, 1, 15, 16)), m_settings, m_clock, Interaction::Allowed,
                        [&dropped](const ApplyResult& r) { dropped = r; });
    ASSERT_TRUE(dropped.has_value());
    EXPECT_EQ(dropped->outcome, ApplyOutcome::Implausible);
    EXPECT_EQ(m_clock.interactions.size(), 2u);
    EXPECT_EQ(m_clock.heldCount(), 0u);
}

}  // namespace
}  // namespace timesync
