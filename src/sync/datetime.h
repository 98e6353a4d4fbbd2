// Date-time values: a double counting days since 30 December 1899, 00:00:00, whose fraction
// is the time of day (1 January 1900 is 2.0). Every time the program handles is one of these,
// and every calendar computation goes through the operations below.
#pragma once

#include <cstdint>

namespace timesync {

// Calendar fields of a date-time value, in the proleptic Gregorian calendar.
struct DateFields {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    friend bool operator==(const DateFields&, const DateFields&) = default;
};

// True when year is 1..9999, month 1..12, day within that month, and the time is
// 0..23:0..59:0..59.0..999 or exactly 24:00:00.000.
[[nodiscard]] bool isValidFields(const DateFields& f);

class DateTime {
public:
    constexpr DateTime() = default;
    constexpr explicit DateTime(double days) : m_days(days) {}

    constexpr double days() const { return m_days; }

    // The value of the given fields. Fields that are not valid give some value; they never crash.
    [[nodiscard]] static DateTime fromFields(const DateFields& f);

    // The fields, after rounding the value to the nearest millisecond (07:59:59.9996 reads as
    // 08:00:00.000).
    [[nodiscard]] DateFields fields() const;

    // (x * 86400 + n) / 86400 in extended precision, stored as a double.
    [[nodiscard]] DateTime addSeconds(std::int64_t n) const;

    [[nodiscard]] int secondOfDay() const;   // 0..86399, milliseconds dropped
    [[nodiscard]] int minuteOfHour() const;  // 0..59
    [[nodiscard]] int dayOfMonth() const;    // 1..31
    [[nodiscard]] int dayOfWeek() const;     // 1 Sunday .. 7 Saturday

    friend bool operator==(DateTime, DateTime) = default;

private:
    double m_days = 0.0;
};

// |a - b| * 24 truncated toward zero.
[[nodiscard]] std::int64_t hoursBetween(DateTime a, DateTime b);

}  // namespace timesync
