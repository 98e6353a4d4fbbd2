// Date-time texts under regional settings: the short date, then the long time unless it is
// midnight. Reading takes two or three date numbers in the settings' order, then an optional
// time with seconds, milliseconds and a morning/afternoon marker; a time alone lies on day 0.
#include "datetimetext.h"

#include <cctype>

namespace settings {

namespace {

using timesync::DateFields;
using timesync::DateTime;

// Pads the magnitude and puts the sign in front of the padding, so padded(-5, 2) gives "-05". A
// value wider than `width` is kept whole: padded(123, 2) gives "123".
std::string padded(int value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

// Day and month are one or two digits as the settings ask. A two-digit year keeps only the last
// two digits: 2024 becomes "24".
std::string dateText(const DateFields& f, const RegionalSettings& r) {
    const int dmWidth = r.dayMonthLeadingZero ? 2 : 1;
    const std::string day = padded(f.day, dmWidth);
    const std::string month = padded(f.month, dmWidth);
    const std::string year = r.fourDigitYear ? padded(f.year, 4) : padded(f.year % 100, 2);
    const std::string& sep = r.dateSeparator;
    // Any order value not listed falls out of the switch to the day-first form below.
    switch (r.dateOrder) {
        case RegionalSettings::DateOrder::MonthDayYear:
            return month + sep + day + sep + year;
        case RegionalSettings::DateOrder::YearMonthDay:
            return year + sep + month + sep + day;
        case RegionalSettings::DateOrder::DayMonthYear:
            break;
    }
    return day + sep + month + sep + year;
}

std::string timeText(const DateFields& f, const RegionalSettings& r) {
    // The twelve-hour form maps 0 to 12, 12 to 12 and 13 to 1.
    const int hour = r.twelveHour ? (f.hour % 12 == 0 ? 12 : f.hour % 12) : f.hour;
    const std::string clock = padded(hour, r.hourLeadingZero ? 2 : 1) + r.timeSeparator +
                              padded(f.minute, 2) + r.timeSeparator + padded(f.second, 2);
    if (!r.twelveHour) return clock;
    // The marker follows the 24-hour value: hours 0 to 11 take the morning marker, 12 to 23 the
    // afternoon one.
    const std::string& marker = f.hour < 12 ? r.amMarker : r.pmMarker;
    return r.markerBeforeTime ? marker + " " + clock : clock + " " + marker;
}

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A left-to-right reader over one date-time text.
class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }
    std::size_t position() const { return m_pos; }
    void rewind(std::size_t pos) { m_pos = pos; }

    void skipBlanks() {
        while (!atEnd() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t')) ++m_pos;
    }

    // An empty literal never matches. An empty date separator therefore stops scanDate after one
    // number, and the date is refused.
    bool literal(std::string_view s) {
        if (s.empty() || !m_text.substr(m_pos).starts_with(s)) return false;
        m_pos += s.size();
        return true;
    }

    // A literal of ASCII letters matched without regard to case; others exactly.
    bool word(std::string_view s) {
        // Checks the length first, so substr never runs past the end of the text.
        if (s.empty() || m_text.size() - m_pos < s.size()) return false;
        if (!sameIgnoringAsciiCase(m_text.substr(m_pos, s.size()), s)) return false;
        m_pos += s.size();
        return true;
    }

    // Up to nine digits; their count goes to `digits`.
    std::optional<int> number(int* digits = nullptr) {
        int value = 0;
        int count = 0;
        while (!atEnd() && std::isdigit(static_cast<unsigned char>(m_text[m_pos]))) {
            if (++count > 9) return std::nullopt;
            value = value * 10 + (m_text[m_pos++] - '0');
        }
        if (digits != nullptr) *digits = count;
        return count > 0 ? std::optional<int>(value) : std::nullopt;
    }

    // Milliseconds from a fraction of a second: ".5" is 500; digits past the third are dropped.
    std::optional<int> fractionAsMilliseconds() {
        int ms = 0;
        int count = 0;
        while (!atEnd() && std::isdigit(static_cast<unsigned char>(m_text[m_pos]))) {
            if (count < 3) ms = ms * 10 + (m_text[m_pos] - '0');
            ++count;
            ++m_pos;
        }
        if (count == 0) return std::nullopt;
        for (int i = count; i < 3; ++i) ms *= 10;
        return ms;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

// A one- or two-digit year within the hundred years that begin 50 years before currentYear.
int windowedYear(int year, int currentYear) {
    const int first = currentYear - 50;
    int placed = first - ((first % 100) + 100) % 100 + year;
    if (placed < first) placed += 100;
    return placed;
}

bool scanDate(Scanner& in, const RegionalSettings& r, int currentYear, DateFields& out) {
    int numbers[3] = {};
    int digits[3] = {};
    int count = 0;
    // Reads up to three numbers, each after the first preceded by the separator. A missing
    // separator ends the date early, but a separator without a following number fails.
    for (; count < 3; ++count) {
        if (count > 0 && !in.literal(r.dateSeparator)) break;
        const auto n = in.number(&digits[count]);
        if (!n) return false;
        numbers[count] = *n;
    }
    if (count < 2) return false;
    using Order = RegionalSettings::DateOrder;
    // With only two numbers, year-first settings read them as month then day, like month-first
    // settings, and the year becomes currentYear.
    const bool monthFirst =
        r.dateOrder == Order::MonthDayYear || (r.dateOrder == Order::YearMonthDay && count == 2);
    if (count == 2) {
        out.year = currentYear;
        out.month = monthFirst ? numbers[0] : numbers[1];
        out.day = monthFirst ? numbers[1] : numbers[0];
        return true;
    }
    const bool yearFirst = r.dateOrder == Order::YearMonthDay;
    out.year = yearFirst ? numbers[0] : numbers[2];
    out.month = yearFirst ? numbers[1] : (monthFirst ? numbers[0] : numbers[1]);
    out.day = yearFirst ? numbers[2] : (monthFirst ? numbers[1] : numbers[0]);
    // Only a year written with one or two digits is windowed, so "0024" stays the year 24.
    if (digits[yearFirst ? 0 : 2] <= 2) out.year = windowedYear(out.year, currentYear);
    return true;
}

// Which marker stands at the scanner: the settings' own, or the English AM and PM.
std::optional<bool> scanMarker(Scanner& in, const RegionalSettings& r) {
    // The settings' own markers are tried before the English ones. An empty marker never matches,
    // so AM and PM are still recognised.
    if (in.word(r.amMarker) || in.word("AM")) return false;
    if (in.word(r.pmMarker) || in.word("PM")) return true;
    return std::nullopt;
}

bool scanTime(Scanner& in, const RegionalSettings& r, DateFields& out) {
    // A marker may stand before the hour. When it does, none is looked for after the time.
    std::optional<bool> pm = scanMarker(in, r);
    if (pm) in.skipBlanks();
    const auto hour = in.number();
    if (!hour) return false;
    std::optional<int> minute = 0;
    std::optional<int> second = 0;
    std::optional<int> ms = 0;
    // Minutes and seconds may be left out, so "7" reads as 07:00:00. A separator with no number
    // after it fails the whole time.
    if (in.literal(r.timeSeparator)) {
        minute = in.number();
        if (minute && in.literal(r.timeSeparator)) {
            second = in.number();
            // The fraction may follow either the settings' decimal separator or a dot.
            if (second && (in.literal(r.decimalSeparator) || in.literal(".")))
                ms = in.fractionAsMilliseconds();
        }
    }
    if (!minute || !second || !ms) return false;
    in.skipBlanks();
    if (!pm) pm = scanMarker(in, r);
    out.hour = *hour;
    if (pm) {
        // With a marker, an hour above 12 is refused. 12 AM becomes 0, 12 PM stays 12, and 7 PM
        // becomes 19.
        if (*hour > 12) return false;
        out.hour = *hour % 12 + (*pm ? 12 : 0);
    }
    out.minute = *minute;
    out.second = *second;
    out.millisecond = *ms;
    // Only the hour's range is checked here; minutes, seconds and the date are checked by
    // isValidFields in readUnder.
    return out.hour <= 23;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<DateTime> readUnder(std::string_view text, const RegionalSettings& r,
                                  int currentYear) {
    text = trimmed(text);
    Scanner in(text);
    DateFields f;
    // A valid date followed by text that is not a time is refused outright, without trying the
    // text as a time alone.
    if (scanDate(in, r, currentYear, f) && timesync::isValidFields(f)) {
        in.skipBlanks();
        if (in.atEnd()) return DateTime::fromFields(f);
        if (scanTime(in, r, f) && in.atEnd() && timesync::isValidFields(f))
            return DateTime::fromFields(f);
        return std::nullopt;
    }
    // No date at the start: the whole text is a time of day on day 0.
    in.rewind(0);
    f = DateFields{};
    if (scanTime(in, r, f) && in.atEnd() && timesync::isValidFields(f))
        return DateTime::fromFields(f);
    return std::nullopt;
}

}  // namespace

std::string dateTimeToStr(timesync::DateTime value, const RegionalSettings& regional) {
    const DateFields f = value.fields();
    std::string text = dateText(f, regional);
    // The time is left out only when hour, minute and second are all zero. A value at 00:00:00.500
    // therefore shows as the date alone.
    if (f.hour != 0 || f.minute != 0 || f.second != 0) text += " " + timeText(f, regional);
    return text;
}

std::optional<timesync::DateTime> strToDateTime(std::string_view text,
                                                const RegionalSettings& regional, int currentYear) {
    // The user's settings are tried first and the German form second. The fallback settings are
    // built once, on first use.
    if (auto value = readUnder(text, regional, currentYear)) return value;
    // The form the default texts and German-written files use, whatever the user's settings.
    static const RegionalSettings kFixedForm = RegionalSettings::german();
    return readUnder(text, kFixedForm, currentYear);
}

std::string invalidDateTimeMessage(std::string_view text) {
    return "'" + std::string(text) + "' ist kein gültiger Datums- und Zeitwert";
}

std::string formatSyncTime(timesync::DateTime value, const RegionalSettings& regional) {
    const DateFields f = value.fields();
    // The day of the rounded date, so that 23:59:59.9996 names the day it is shown with.
    const int weekday = DateTime::fromFields({f.year, f.month, f.day}).dayOfWeek();  // 1..7
    const std::string& sep = regional.timeSeparator;
    // Day and month always have two digits, the year four and the hour is always 24-hour. Only the
    // time separator and the day names come from the settings.
    return regional.shortDayNames[static_cast<std::size_t>(weekday - 1)] + ", " + padded(f.day, 2) +
           " " + padded(f.month, 2) + " " + padded(f.year, 4) + " " + padded(f.hour, 2) + sep +
           padded(f.minute, 2) + sep + padded(f.second, 2);
}

}  // namespace settings
