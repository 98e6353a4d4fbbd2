// Regional settings for date-time texts: the order and separator of the short date, the time
// separator, the clock style and the abbreviated day names. Taken from the user's LC_TIME locale;
// German where the locale has none of its own (C or POSIX).
#pragma once

#include <array>
#include <string>

namespace settings {

struct RegionalSettings {
    enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

    DateOrder dateOrder = DateOrder::DayMonthYear;
    std::string dateSeparator = ".";
    bool fourDigitYear = true;  // how the short date writes the year
    bool dayMonthLeadingZero = true;
    std::string timeSeparator = ":";
    bool hourLeadingZero = true;
    bool twelveHour = false;
    std::string amMarker;  // morning and afternoon markers of a 12-hour clock
    std::string pmMarker;
    bool markerBeforeTime = false;
    std::string decimalSeparator = ".";
    std::array<std::string, 7> shortDayNames{"So", "Mo", "Di", "Mi",
                                             "Do", "Fr", "Sa"};  // Sunday first

    // Day.month.year with "." and ":", 24 hours, German day names.
    [[nodiscard]] static RegionalSettings german();
    // The user's LC_TIME locale (from the environment); German for C and POSIX.
    [[nodiscard]] static RegionalSettings fromUserLocale();
};

}  // namespace settings
