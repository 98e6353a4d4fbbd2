// Date-time texts: writing and reading under several regional settings built in the test (so
// nothing depends on the machine), the fixed day.month.year fallback, round trips over the whole
// calendar, and the settings taken from real locales where the machine has them.
#include "settings/datetimetext.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <random>

#include "settings/regionalfixtures.h"
#include "settings/tempdir.h"
#include "support/dates.h"

namespace settings {
namespace {

using timesync::DateFields;
using timesync::DateTime;

RegionalSettings german() { return RegionalSettings::german(); }

using settingstest::american;

// Year-month-day with '-'; every other field keeps the defaults of RegionalSettings.
RegionalSettings iso() {
    RegionalSettings r;
    r.dateOrder = RegionalSettings::DateOrder::YearMonthDay;
    r.dateSeparator = "-";
    return r;
}

// Markers before the time, not ASCII, and no leading zeros anywhere.
RegionalSettings markerFirst() {
    // Twelve-hour clock with the markers before the time and single-digit day, month and hour.
    RegionalSettings r = iso();
    r.dateSeparator = "/";
    r.dayMonthLeadingZero = false;
    r.hourLeadingZero = false;
    r.twelveHour = true;
    r.amMarker = "오전";
    r.pmMarker = "오후";
    r.markerBeforeTime = true;
    return r;
}

// German settings writing the year in two digits.
RegionalSettings twoDigitYears() {
    RegionalSettings r = german();
    r.fourDigitYear = false;
    return r;
}

using testsupport::at;

// Midnight writes the date alone, milliseconds included; the fraction of a second is dropped, so
// 23:59:58.750 stays 58; a negative value takes its day from the whole part and its time forward
// from the fraction, -1.25 giving 29.12.1899 06:00:00.
TEST(DateTimeToStr, WritesTheShortDateAndTheLongTime) {
    const struct {
        const char* name;
        RegionalSettings regional;
        DateTime value;
        const char* expected;
    } cases[] = {
        {"midnight: date alone", german(), at(2000, 12, 30), "30.12.2000"},
        {"morning", german(), at(2000, 12, 30, 8), "30.12.2000 08:00:00"},
        {"no fraction of a second", german(), at(2024, 2, 29, 23, 59, 58, 750),
         "29.02.2024 23:59:58"},
        {"milliseconds alone still midnight", german(), at(2024, 1, 2, 0, 0, 0, 400), "02.01.2024"},
        {"day 0", german(), DateTime(0.0), "30.12.1899"},
        {"before day 0", german(), DateTime(-1.25), "29.12.1899 06:00:00"},
        {"twelve-hour afternoon", american(), at(2000, 12, 30, 13, 5, 9), "12/30/2000 01:05:09 PM"},
        {"twelve-hour noon", american(), at(2000, 1, 2, 12), "01/02/2000 12:00:00 PM"},
        {"twelve-hour after midnight", american(), at(2000, 1, 2, 0, 30), "01/02/2000 12:30:00 AM"},
        {"year first", iso(), at(2000, 12, 30, 8), "2000-12-30 08:00:00"},
        {"marker first, no leading zeros", markerFirst(), at(2000, 1, 2, 13, 5, 9),
         "2000/1/2 오후 1:05:09"},
        {"two-digit year", twoDigitYears(), at(2005, 3, 4, 8), "04.03.05 08:00:00"},
        {"small year keeps four digits", german(), at(99, 1, 1, 8), "01.01.0099 08:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dateTimeToStr(c.value, c.regional), c.expected);
    }
}

// The fixed day.month.year form is read under every setting; a two-digit year falls in currentYear
// - 50 to currentYear + 49, so with 2025 '75' is 1975 and '74' is 2074, and with 2051 '00' is
// 2100, while three digits give the year as written. Two numbers take the current year and a time
// alone lies on 30.12.1899. An impossible field, trailing text or a slash date under German
// settings gives nullopt.
TEST(StrToDateTime, ReadsByTheRegionalSettingsAndTheFixedForm) {
    const struct {
        const char* text;
        RegionalSettings regional;
        int currentYear;
        std::optional<DateTime> expected;
    } cases[] = {
        // The default texts, under every kind of settings.
        {"30.12.00 00:00:00", german(), 2025, at(2000, 12, 30)},
        {"30.12.00 08:00:00", german(), 2025, at(2000, 12, 30, 8)},
        {"30.12.00 08:00:00", american(), 2025, at(2000, 12, 30, 8)},
        {"30.12.00 08:00:00", iso(), 2025, at(2000, 12, 30, 8)},
        {"30.12.00 08:00:00", markerFirst(), 2025, at(2000, 12, 30, 8)},
        {"30.12.00 08:00:00", german(), 2051, at(2100, 12, 30, 8)},
        // A German-written file after a change of locale.
        {"24.12.2024 17:45:00", american(), 2025, at(2024, 12, 24, 17, 45)},
        // Two-digit years within [currentYear - 50, currentYear + 49].
        {"1.1.75", german(), 2025, at(1975, 1, 1)},
        {"1.1.74", german(), 2025, at(2074, 1, 1)},
        {"1.1.5", german(), 2025, at(2005, 1, 1)},
        {"1.1.075", german(), 2025, at(75, 1, 1)},
        // Two numbers: the current year.
        {"24.12", german(), 2031, at(2031, 12, 24)},
        {"12/24 8:00 PM", american(), 2031, at(2031, 12, 24, 20)},
        {"12-24", iso(), 2031, at(2031, 12, 24)},
        // A time alone lies on day 0.
        {"07:30:00", german(), 2025, at(1899, 12, 30, 7, 30)},
        {"7:30", american(), 2025, at(1899, 12, 30, 7, 30)},
        {"8", german(), 2025, at(1899, 12, 30, 8)},
        {"12:00:00 AM", american(), 2025, at(1899, 12, 30)},
        {"1:00 pm", american(), 2025, at(1899, 12, 30, 13)},
        {"오후 1:05:09", markerFirst(), 2025, at(1899, 12, 30, 13, 5, 9)},
        {"PM 1:05:09", markerFirst(), 2025, at(1899, 12, 30, 13, 5, 9)},
        // Milliseconds after the decimal separator or ".".
        {"30.12.2000 08:00:00,25", german(), 2025, at(2000, 12, 30, 8, 0, 0, 250)},
        {"30.12.2000 08:00:00.5", german(), 2025, at(2000, 12, 30, 8, 0, 0, 500)},
        {"  30.12.2000   08:00  ", german(), 2025, at(2000, 12, 30, 8)},
        // Unreadable.
        {"", german(), 2025, std::nullopt},
        {"   ", german(), 2025, std::nullopt},
        {"abc", german(), 2025, std::nullopt},
        {"31.02.2000", german(), 2025, std::nullopt},
        {"30.12.2000 24:00:00", german(), 2025, std::nullopt},
        {"30.12.2000 08:60", german(), 2025, std::nullopt},
        {"30.12.2000 08:00:61", german(), 2025, std::nullopt},
        {"30.12.2000 08:00:00 xyz", german(), 2025, std::nullopt},
        {"30.12.", german(), 2025, std::nullopt},
        {"08:00:", german(), 2025, std::nullopt},
        {"1.1.10000", german(), 2025, std::nullopt},
        {"13:00 PM", american(), 2025, std::nullopt},
        {"12/30/2000", german(), 2025, std::nullopt},
        {"99999999999.1.1", german(), 2025, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // currentYear decides two-digit years and dates written without a year.
        EXPECT_EQ(strToDateTime(c.text, c.regional, c.currentYear), c.expected);
    }
}

// Every value from year 1 to 9999 comes back to the whole second under each kind of settings.
TEST(DateTimeTextRoundTrip, GivesBackEveryValueToTheSecond) {
    // Covers three date orders, both clocks and dropped leading zeros.
    const RegionalSettings kinds[] = {german(), american(), iso(), markerFirst()};
    // A fixed seed makes a failing value repeat on every run.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> day(-693593, 2958465);  // 1 January 1 .. 31 December 9999
    std::uniform_int_distribution<int> second(0, 86399);
    for (int i = 0; i < 3000; ++i) {
        // Every seventh value is at midnight, where the date is written alone and the reader must
        // take it as 00:00:00.
        const int s = i % 7 == 0 ? 0 : second(random);
        // fields() of a whole day number gives the calendar date; the time of day is added
        // separately through at().
        const DateFields f = DateTime(day(random)).fields();
        // The value carries 321 ms, which the text drops, so the expectation is the whole second.
        const DateTime value = at(f.year, f.month, f.day, s / 3600, s / 60 % 60, s % 60, 321);
        const DateTime expected = at(f.year, f.month, f.day, s / 3600, s / 60 % 60, s % 60);
        for (const auto& regional : kinds) {
            const std::string text = dateTimeToStr(value, regional);
            // ASSERT stops at the first mismatch and prints its text.
            ASSERT_EQ(strToDateTime(text, regional, 2025), expected) << text;
        }
    }
}

// The message quotes the text that could not be read.
TEST(DateTimeTextMessages, NameTheText) {
    EXPECT_EQ(invalidDateTimeMessage("xx"), "'xx' ist kein gültiger Datums- und Zeitwert");
}

// The time is written in 24 hours with the regional time separator even under twelve-hour
// settings, and the day name comes from the settings: 'Mo' for German, 'Sun' for American.
TEST(FormatSyncTime, ShowsDayNameDateAndTime) {
    EXPECT_EQ(formatSyncTime(at(2007, 1, 1), german()), "Mo, 01 01 2007 00:00:00");
    RegionalSettings dotted = american();
    dotted.timeSeparator = ".";
    EXPECT_EQ(formatSyncTime(at(2006, 12, 31, 23, 59, 59), dotted), "Sun, 31 12 2006 23.59.59");
    // Rounded to the next day, named by it.
    EXPECT_EQ(formatSyncTime(DateTime(at(2007, 1, 1).days() - 0.0004 / 86400), german()),
              "Mo, 01 01 2007 00:00:00");
}

// Asks only for the time category; newlocale gives (locale_t)0 for an unknown name, and a found
// locale is freed at once.
bool localeInstalled(const char* name) {
    const locale_t loc = ::newlocale(LC_TIME_MASK, name, static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return false;
    ::freelocale(loc);
    return true;
}

// C, POSIX, C.UTF-8 and a name no machine has all give the German defaults, checked in order,
// separators, clock, day names and a written value.
TEST(RegionalFromUserLocale, LocalesWithoutFormatsOfTheirOwnGiveGerman) {
    for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
        SCOPED_TRACE(name);
        settingstest::ScopedEnv env("LC_ALL", name);
        const RegionalSettings r = RegionalSettings::fromUserLocale();
        EXPECT_EQ(r.dateOrder, RegionalSettings::DateOrder::DayMonthYear);
        EXPECT_EQ(r.dateSeparator, ".");
        EXPECT_EQ(r.timeSeparator, ":");
        EXPECT_FALSE(r.twelveHour);
        EXPECT_EQ(r.shortDayNames, german().shortDayNames);
        EXPECT_EQ(dateTimeToStr(at(2000, 12, 30, 8), r), "30.12.2000 08:00:00");
    }
}

// Needs the locales on the machine (locale-gen); each missing one is skipped.
TEST(RegionalFromUserLocale, TakesTheLocaleFormats) {
    const struct {
        const char* locale;
        const char* written;  // 30 December 2000, 13:05:09
        const char* sunday;
    } cases[] = {
        {"de_DE.UTF-8", "30.12.2000 13:05:09", "So"},
        {"en_US.UTF-8", "12/30/2000 01:05:09 PM", "Sun"},
        {"en_GB.UTF-8", "30/12/2000 13:05:09", "Sun"},
        {"ja_JP.UTF-8", "2000/12/30 13:05:09", "日"},
        {"ko_KR.UTF-8", "2000/12/30 13:05:09", "일"},
        {"es_ES.ISO-8859-1", "30/12/2000 13:05:09", "dom"},
    };
    int tried = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // A locale missing on the machine is skipped, not failed.
        if (!localeInstalled(c.locale)) continue;
        ++tried;
        settingstest::ScopedEnv env("LC_ALL", c.locale);
        const RegionalSettings r = RegionalSettings::fromUserLocale();
        const DateTime value = at(2000, 12, 30, 13, 5, 9);
        // Each locale writes the same instant in its own form and reads it back; the fixed dotted
        // text must still be read as well.
        EXPECT_EQ(dateTimeToStr(value, r), c.written);
        EXPECT_EQ(strToDateTime(c.written, r, 2025), value);
        EXPECT_EQ(r.shortDayNames[0], c.sunday);
        EXPECT_EQ(strToDateTime("30.12.00 08:00:00", r, 2025), at(2000, 12, 30, 8));
    }
    // The expected day name is UTF-8 in this file, so a Latin-1 locale's name must arrive
    // converted.
    if (localeInstalled("es_ES.ISO-8859-1")) {
        settingstest::ScopedEnv env("LC_ALL", "es_ES.ISO-8859-1");
        EXPECT_EQ(RegionalSettings::fromUserLocale().shortDayNames[6], "sáb") << "not UTF-8";
    }
    // Skips only when no case ran, after any failures of the cases that did.
    if (tried == 0) GTEST_SKIP() << "none of the locales is installed";
}

}  // namespace
}  // namespace settings
