// Date-time texts as the settings file holds them, and the time shown after a synchronisation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "regional.h"
#include "sync/datetime.h"

namespace settings {

// The short date, then one blank and the long time unless the time of day is 00:00:00.
// No fractions of a second.
[[nodiscard]] std::string dateTimeToStr(timesync::DateTime value, const RegionalSettings& regional);

// Reads a date-time text under the given settings; two-digit years fall within the hundred years
// that begin 50 years before `currentYear`; a date without year is in `currentYear`. A text the
// settings cannot read is tried once more as day.month.year with "." and ":". nullopt when
// neither reads it.
[[nodiscard]] std::optional<timesync::DateTime> strToDateTime(std::string_view text,
                                                              const RegionalSettings& regional,
                                                              int currentYear);

// "'<text>' ist kein gültiger Datums- und Zeitwert"
[[nodiscard]] std::string invalidDateTimeMessage(std::string_view text);

// The pattern "ddd, dd mm yyyy hh:mm:ss" with the locale's abbreviated day name and time
// separator, e.g. "Mo, 01 01 2007 00:00:00".
[[nodiscard]] std::string formatSyncTime(timesync::DateTime value,
                                         const RegionalSettings& regional);

}  // namespace settings
