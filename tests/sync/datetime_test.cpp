// Date-time values: fixed calendar anchors, the millisecond rounding of the fields, the
// arithmetic in extended precision, and a day-by-day sweep over the years 1 to 9999 against a
// calendar counted by hand.
#include "sync/datetime.h"
#include "support/dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace timesync {

// GoogleTest finds this overload through the namespace of DateFields, so a failed comparison
// prints the fields as a date and time instead of raw bytes.
void PrintTo(const DateFields& f, std::ostream* os) {
    *os << f.year << '-' << f.month << '-' << f.day << ' ' << f.hour << ':' << f.minute << ':'
        << f.second << '.' << f.millisecond;
}

namespace {

using testsupport::at;

// Each anchor is checked both ways: days to fields and weekday, then fields back to the same days.
// The weekdays run from Sunday as 1 to Saturday as 7, so Monday 1 January 2007 is 2. The fraction
// .75 of a day is 18:00.
TEST(DateTimeAnchors, FieldsAndWeekdayMatchTheCalendar) {
    struct Row {
        double days;
        DateFields fields;
        int dayOfWeek;
    };
    const Row rows[] = {
        {0.0, {1899, 12, 30, 0, 0, 0, 0}, 7},     {2.0, {1900, 1, 1, 0, 0, 0, 0}, 2},
        {36890.0, {2000, 12, 30, 0, 0, 0, 0}, 7}, {39083.0, {2007, 1, 1, 0, 0, 0, 0}, 2},
        {39083.75, {2007, 1, 1, 18, 0, 0, 0}, 2}, {45382.0, {2024, 3, 31, 0, 0, 0, 0}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.days);
        const DateTime v(r.days);
        EXPECT_EQ(v.fields(), r.fields);
        EXPECT_EQ(v.dayOfWeek(), r.dayOfWeek);
        EXPECT_EQ(DateTime::fromFields(r.fields), v);
    }
}

// Fields are rounded to the millisecond before they are split, so a value a fraction of a
// millisecond short of a boundary reads as the boundary itself.
TEST(DateTimeFields, RoundToTheNearestMillisecond) {
    const double dayLength = 86400.0;
    // 07:59:59.9996 reads as 08:00:00.000, also for the second of the day.
    const DateTime almostEight(39083.0 + (8 * 3600 - 0.0004) / dayLength);
    EXPECT_EQ(almostEight.fields(), (DateFields{2007, 1, 1, 8, 0, 0, 0}));
    EXPECT_EQ(almostEight.secondOfDay(), 28800);
    // The rounding carries into the date: 23:59:59.9996 on 31 December is the next year.
    const DateTime almostNewYear(39082.0 + (86400 - 0.0004) / dayLength);
    EXPECT_EQ(almostNewYear.fields(), (DateFields{2007, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(almostNewYear.dayOfWeek(), 2);
    // Below half a millisecond the value stays in its millisecond.
    const DateTime justAfter(39083.0 + (8 * 3600 + 0.0014) / dayLength);
    EXPECT_EQ(justAfter.fields(), (DateFields{2007, 1, 1, 8, 0, 0, 1}));
}

// 2007 is not a leap year, so 365 days of seconds from 1 January lands exactly on 1 January 2008.
TEST(DateTimeArithmetic, AddsSeconds) {
    struct Row {
        const char* name;
        DateTime result;
        DateTime expected;
    };
    const DateTime newYear = at(2007, 1, 1);
    const Row rows[] = {
        {"+86399 s", newYear.addSeconds(86399), at(2007, 1, 1, 23, 59, 59)},
        {"+1 s", newYear.addSeconds(1), at(2007, 1, 1, 0, 0, 1)},
        {"-1 s", newYear.addSeconds(-1), at(2006, 12, 31, 23, 59, 59)},
        {"+1 year in s", newYear.addSeconds(365LL * 86400), at(2008, 1, 1)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.result.fields(), r.expected.fields());
    }
}

TEST(DateTimeQueries, MinuteAndDayOfMonth) {
    const DateTime v = at(2013, 10, 27, 3, 15, 59, 999);
    EXPECT_EQ(v.minuteOfHour(), 15);
    EXPECT_EQ(v.dayOfMonth(), 27);
    // 59.999 s does not round up to the next second. Rounding works only to the millisecond, and
    // the millisecond is then dropped, so the result is 11759.
    EXPECT_EQ(v.secondOfDay(), 3 * 3600 + 15 * 60 + 59);
}

// hoursBetween is symmetric and cuts toward zero. For example, 09:00:01 is 2 h 59 min 59 s from
// noon and gives 2, while 08:59:59 is 3 h 0 min 1 s away and gives 3. A NaN value gives INT64_MAX.
TEST(HoursBetween, TruncatesTowardZeroEitherWay) {
    const DateTime noon = at(2007, 6, 1, 12);
    struct Row {
        DateTime other;
        std::int64_t hours;
    };
    const Row rows[] = {
        {at(2007, 6, 1, 9, 0, 1), 2},    {at(2007, 6, 1, 8, 59, 59), 3},
        {at(2007, 6, 1, 14, 59, 59), 2}, {at(2007, 6, 1, 15, 0, 1), 3},
        {at(2007, 6, 1, 15), 3},         {at(2007, 6, 3, 12), 48},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.other.days());
        EXPECT_EQ(hoursBetween(noon, r.other), r.hours);
        EXPECT_EQ(hoursBetween(r.other, noon), r.hours);
    }
    EXPECT_EQ(hoursBetween(DateTime(std::nan("")), noon), INT64_MAX);
}

TEST(ValidFields, AcceptOnlyRealDatesAndTimes) {
    struct Row {
        DateFields f;
        bool valid;
    };
    // Hour 24 is valid only when minutes, seconds and milliseconds are all zero. The last check
    // below shows that it equals midnight of the next day.
    const Row rows[] = {
        {{2007, 1, 1, 0, 0, 0, 0}, true},        {{1, 1, 1, 0, 0, 0, 0}, true},
        {{9999, 12, 31, 23, 59, 59, 999}, true}, {{2007, 1, 1, 24, 0, 0, 0}, true},
        {{2024, 2, 29, 0, 0, 0, 0}, true},       {{2023, 2, 29, 0, 0, 0, 0}, false},
        {{2007, 2, 30, 0, 0, 0, 0}, false},      {{10000, 1, 1, 0, 0, 0, 0}, false},
        {{0, 1, 1, 0, 0, 0, 0}, false},          {{2007, 13, 1, 0, 0, 0, 0}, false},
        {{2007, 0, 1, 0, 0, 0, 0}, false},       {{2007, 1, 0, 0, 0, 0, 0}, false},
        {{2007, 1, 1, 0, 60, 0, 0}, false},      {{2007, 1, 1, 0, 0, 60, 0}, false},
        {{2007, 1, 1, 0, 0, 0, 1000}, false},    {{2007, 1, 1, 24, 0, 0, 1}, false},
        {{2007, 1, 1, -1, 0, 0, 0}, false},      {{2007, 1, 1, 25, 0, 0, 0}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << r.f.year << '-' << r.f.month << '-' << r.f.day << ' ' << r.f.hour << ':'
                     << r.f.minute << ':' << r.f.second << '.' << r.f.millisecond);
        EXPECT_EQ(isValidFields(r.f), r.valid);
    }
    EXPECT_EQ(at(2007, 1, 1, 24), at(2007, 1, 2));
}

// Every day from 1 January of year 1 to 31 December 9999, against a calendar counted forward
// by hand with the Gregorian leap-year rule, and with the weekday stepping by one.
TEST(DateTimeSweep, EveryDayOfYearsOneToNineThousandRoundTrips) {
    auto isLeap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    const int monthLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The sweep uses noon so that rounding near midnight can never move a value into the
    // neighbouring day.
    DateFields expected{1, 1, 1, 12, 0, 0, 0};
    const DateTime first = DateTime::fromFields(expected);
    // Year 1 lies far before day 0, so firstDay is negative. trunc cuts toward zero and keeps the
    // day that the noon value belongs to.
    const auto firstDay = static_cast<std::int64_t>(std::trunc(first.days()));
    int weekday = first.dayOfWeek();
    int failures = 0;
    // The sweep stops after five failures so that one systematic error does not flood the output.
    for (std::int64_t n = firstDay; expected.year <= 9999 && failures < 5; ++n) {
        // Noon, on the side of day 0 that the value's sign gives.
        const DateTime v(n < 0 ? n - 0.5 : n + 0.5);
        if (v.fields() != expected || DateTime::fromFields(expected) != v ||
            v.dayOfWeek() != weekday) {
            ADD_FAILURE() << "day " << n << " reads " << v.fields().year << '-' << v.fields().month
                          << '-' << v.fields().day;
            ++failures;
        }
        // Steps 1 through 7 cyclically. For example, 7 % 7 + 1 gives 1.
        weekday = weekday % 7 + 1;
        const int length =
            expected.month == 2 && isLeap(expected.year) ? 29 : monthLength[expected.month - 1];
        if (++expected.day > length) {
            expected.day = 1;
            if (++expected.month > 12) {
                expected.month = 1;
                ++expected.year;
            }
        }
    }
    // 2958465 is the day number of 31 December 9999, the last valid date.
    EXPECT_EQ(DateTime(2958465.5).fields(), (DateFields{9999, 12, 31, 12, 0, 0, 0}));
}

TEST(DateTimeBeforeDayZero, CountsTheTimeOfDayBackwards) {
    // -1.25 means day -1 (29 December) and a quarter day (06:00). Plain subtraction from day 0
    // would instead give 18:00 on 28 December.
    EXPECT_EQ(DateTime(-1.25).fields(), (DateFields{1899, 12, 29, 6, 0, 0, 0}));
    EXPECT_EQ(at(1899, 12, 29, 6), DateTime(-1.25));
}

// Only the absence of a crash and a weekday in 1..7 are required. The other calls have their
// results discarded, and the exact values are left open.
TEST(DateTimeNonsense, GivesSomeValueWithoutCrashing) {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {-0.75, -1e6, -1e9, 1e9, 1e300, -1e300, inf, -inf, std::nan("")};
    for (double d : values) {
        SCOPED_TRACE(d);
        const DateTime v(d);
        (void)v.fields();
        EXPECT_GE(v.dayOfWeek(), 1);
        EXPECT_LE(v.dayOfWeek(), 7);
        (void)v.addSeconds(INT64_MAX / 2).fields();
        (void)hoursBetween(v, DateTime(39083.0));
    }
    const DateFields bad[] = {
        {0, 0, 0, 0, 0, 0, 0},
        {-5, 13, 40, 99, 99, 99, 9999},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}};
    // Fields of any size, including INT32_MIN and INT32_MAX, must still convert and read back.
    for (const DateFields& f : bad) (void)DateTime::fromFields(f).fields();
    // A day past the month's end carries into the next month.
    EXPECT_EQ(at(2007, 2, 30).fields(), (DateFields{2007, 3, 2, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace timesync
