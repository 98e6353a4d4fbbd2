// Regional settings built by hand, so that date-text tests never depend on the machine's locales.
#pragma once

#include "settings/regional.h"

namespace settingstest {

// Month/day/year with "/", a 12-hour clock with AM and PM, English day names.
inline settings::RegionalSettings american() {
    settings::RegionalSettings r;
    r.dateOrder = settings::RegionalSettings::DateOrder::MonthDayYear;
    r.dateSeparator = "/";
    r.twelveHour = true;
    r.amMarker = "AM";
    r.pmMarker = "PM";
    r.decimalSeparator = ".";
    r.shortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return r;
}

}  // namespace settingstest
