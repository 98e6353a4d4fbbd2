// Date-time values: days since 1899-12-30 00:00:00 as a double, the fraction being the time of
// day. Civil-date conversions go through <chrono>'s proleptic Gregorian calendar types. Before
// day 0 the time of day counts backwards from the day number (-1.25 is 29 December 1899, 06:00).
#include "datetime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace timesync {
namespace {

namespace chr = std::chrono;

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr chr::sys_days kDayZero{chr::year{1899} / chr::December / 30};
// Keeps every value within the years <chrono> can hold (about ±27000 years from day 0), so
// that a nonsense value gives nonsense fields but never overflows.
constexpr double kMaxAbsDays = 10'000'000.0;

// The value's time rounded to the nearest millisecond: [-kMaxAbsDays * kMsPerDay, +...].
std::int64_t roundedMilliseconds(double days) {
    if (!std::isfinite(days)) return 0;
    const double clamped = std::fmax(-kMaxAbsDays, std::fmin(kMaxAbsDays, days));
    return std::llroundl(static_cast<long double>(clamped) * kMsPerDay);
}

struct Split {
    chr::year_month_day date;
    std::int64_t msOfDay;  // [0, 86'399'999]
};

Split split(double days) {
    const std::int64_t m = roundedMilliseconds(days);
    const std::int64_t dayNumber = m / kMsPerDay;  // toward zero
    return {chr::year_month_day{kDayZero + chr::days{dayNumber}}, std::llabs(m % kMsPerDay)};
}

// Day number of year/month/day; months outside 1..12 carry into the year, days outside the
// month carry into the neighbouring months.
std::int64_t dayNumberOf(std::int64_t year, std::int64_t month, std::int64_t day) {
    const std::int64_t monthIndex = year * 12 + (month - 1);
    std::int64_t y = monthIndex / 12;
    std::int64_t m0 = monthIndex % 12;  // (-12, 12)
    if (m0 < 0) {
        m0 += 12;
        --y;
    }
    y = std::clamp<std::int64_t>(y, -30000, 30000);
    const chr::sys_days first{chr::year{static_cast<int>(y)} /
                              chr::month{static_cast<unsigned>(m0 + 1)} / 1};
    return (first - kDayZero).count() + (day - 1);
}

}  // namespace

bool isValidFields(const DateFields& f) {
    if (f.year < 1 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1) return false;
    const chr::year_month_day_last last{chr::year{f.year} /
                                        chr::month{static_cast<unsigned>(f.month)} / chr::last};
    if (static_cast<unsigned>(f.day) > static_cast<unsigned>(last.day())) return false;
    if (f.hour == 24) return f.minute == 0 && f.second == 0 && f.millisecond == 0;
    return f.hour >= 0 && f.hour <= 23 && f.minute >= 0 && f.minute <= 59 && f.second >= 0 &&
           f.second <= 59 && f.millisecond >= 0 && f.millisecond <= 999;
}

DateTime DateTime::fromFields(const DateFields& f) {
    const std::int64_t dayNumber = dayNumberOf(f.year, f.month, f.day);
    const std::int64_t msOfDay =
        ((static_cast<std::int64_t>(f.hour) * 60 + f.minute) * 60 + f.second) * 1000 +
        f.millisecond;
    const long double fraction = static_cast<long double>(msOfDay) / kMsPerDay;
    const long double value = dayNumber < 0 ? dayNumber - fraction : dayNumber + fraction;
    return DateTime(static_cast<double>(value));
}

DateFields DateTime::fields() const {
    const Split s = split(m_days);
    const auto ms = static_cast<int>(s.msOfDay);
    return {static_cast<int>(s.date.year()),
            static_cast<int>(static_cast<unsigned>(s.date.month())),
            static_cast<int>(static_cast<unsigned>(s.date.day())),
            ms / 3'600'000,
            ms / 60'000 % 60,
            ms / 1000 % 60,
            ms % 1000};
}

DateTime DateTime::addSeconds(std::int64_t n) const {
    return DateTime(static_cast<double>((static_cast<long double>(m_days) * 86400 + n) / 86400));
}

int DateTime::secondOfDay() const { return static_cast<int>(split(m_days).msOfDay / 1000); }

int DateTime::minuteOfHour() const { return static_cast<int>(split(m_days).msOfDay / 60'000 % 60); }

int DateTime::dayOfMonth() const {
    return static_cast<int>(static_cast<unsigned>(split(m_days).date.day()));
}

int DateTime::dayOfWeek() const {
    return static_cast<int>(chr::weekday{chr::sys_days{split(m_days).date}}.c_encoding()) + 1;
}

std::int64_t hoursBetween(DateTime a, DateTime b) {
    const long double hours =
        std::fabs(static_cast<long double>(a.days()) - static_cast<long double>(b.days())) * 24;
    // Values past the 64-bit range (or NaN) give the largest count: "very far apart".
    if (!(hours < 9.2e18L)) return INT64_MAX;
    return static_cast<std::int64_t>(hours);
}

}  // namespace timesync
