// Regional settings from the user's LC_TIME locale, read through newlocale(3) and nl_langinfo_l(3)
// so that the process's global locale plays no part. The short date and long time come from the
// strftime patterns D_FMT and T_FMT (%T, %r, %R, %D and %F spelled out); C and POSIX, which
// have no formats of their own, give the German settings.
#include "regional.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace settings {

namespace {

enum class Part { Day, Month, Year, Hour, Minute, Second, Marker, Other };

struct Conversion {
    Part part = Part::Other;
    char letter = 0;
    std::string before;  // literal text since the previous conversion
};

Part partOf(char letter) {
    const struct {
        const char* letters;
        Part part;
    } table[] = {{"de", Part::Day},    {"m", Part::Month},  {"yY", Part::Year},
                 {"HkIl", Part::Hour}, {"M", Part::Minute}, {"S", Part::Second},
                 {"pP", Part::Marker}};
    for (const auto& entry : table) {
        if (letter != '\0' && std::strchr(entry.letters, letter) != nullptr) return entry.part;
    }
    return Part::Other;
}

// The pattern with the composite conversions %D, %F, %T, %R and %r spelled out.
std::string spelledOut(std::string_view pattern, std::string_view ampmPattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        switch (const char c = pattern[++i]) {
            case 'D':
                out += "%m/%d/%y";
                break;
            case 'F':
                out += "%Y-%m-%d";
                break;
            case 'T':
                out += "%H:%M:%S";
                break;
            case 'R':
                out += "%H:%M";
                break;
            case 'r':
                out += ampmPattern.empty() || ampmPattern.find("%r") != std::string_view::npos
                           ? "%I:%M:%S %p"
                           : ampmPattern;
                break;
            default:  // "%%" stays one unit, so "%%D" is not a composite
                out += '%';
                out += c;
                break;
        }
    }
    return out;
}

// The conversions of a strftime pattern in order, each with the literal text before it.
std::vector<Conversion> conversions(std::string_view pattern, std::string_view ampmPattern) {
    const std::string spelled = spelledOut(pattern, ampmPattern);
    std::vector<Conversion> out;
    std::string literal;
    for (std::size_t i = 0; i < spelled.size(); ++i) {
        if (spelled[i] != '%' || i + 1 == spelled.size()) {
            literal += spelled[i];
            continue;
        }
        ++i;
        // Flags, width and the E and O modifiers change nothing that matters here.
        while (i + 1 < spelled.size() && std::strchr("-_0^#EO123456789", spelled[i]) != nullptr)
            ++i;
        const char c = spelled[i];
        if (c == '%' || c == 'n' || c == 't') {
            literal += c == '%' ? '%' : ' ';
            continue;
        }
        out.push_back({partOf(c), c, literal});
        literal.clear();
    }
    return out;
}

const Conversion* findPart(const std::vector<Conversion>& list, Part part) {
    for (const auto& c : list) {
        if (c.part == part) return &c;
    }
    return nullptr;
}

// A separator we can write and read back: ASCII punctuation or blanks, no digits or letters.
bool usableSeparator(std::string_view s) {
    if (s.empty() || s.find_first_not_of(' ') == std::string_view::npos) return false;
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || !(std::ispunct(u) || u == ' ')) return false;
    }
    return true;
}

void applyDateFormat(std::string_view pattern, RegionalSettings& r) {
    std::vector<Conversion> parts;
    for (const auto& c : conversions(pattern, "")) {
        if (c.part == Part::Day || c.part == Part::Month || c.part == Part::Year)
            parts.push_back(c);
    }
    if (parts.size() != 3) return;
    if (parts[0].part == Part::Day && parts[1].part == Part::Month) {
        r.dateOrder = RegionalSettings::DateOrder::DayMonthYear;
    } else if (parts[0].part == Part::Month && parts[1].part == Part::Day) {
        r.dateOrder = RegionalSettings::DateOrder::MonthDayYear;
    } else if (parts[0].part == Part::Year) {
        r.dateOrder = RegionalSettings::DateOrder::YearMonthDay;
    } else {
        return;
    }
    // Patterns such as "%Y年%m月%d日" have no single separator: those get "/".
    const bool single = parts[1].before == parts[2].before && usableSeparator(parts[1].before);
    r.dateSeparator = single ? parts[1].before : "/";
    r.dayMonthLeadingZero = findPart(parts, Part::Day)->letter == 'd';
    // Two-digit years would lose the century on the way through the file.
    r.fourDigitYear = true;
}

void applyTimeFormat(std::string_view pattern, std::string_view ampmPattern, std::string am,
                     std::string pm, RegionalSettings& r) {
    const auto list = conversions(pattern, ampmPattern);
    const Conversion* hour = findPart(list, Part::Hour);
    const Conversion* minute = findPart(list, Part::Minute);
    if (hour == nullptr) return;
    r.hourLeadingZero = hour->letter == 'H' || hour->letter == 'I';
    if (minute != nullptr && usableSeparator(minute->before)) r.timeSeparator = minute->before;
    const bool twelve = hour->letter == 'I' || hour->letter == 'l';
    r.twelveHour = twelve && !am.empty() && !pm.empty() && am != pm;
    if (r.twelveHour) {
        r.amMarker = std::move(am);
        r.pmMarker = std::move(pm);
        const Conversion* marker = findPart(list, Part::Marker);
        r.markerBeforeTime = marker != nullptr && marker < hour;
    }
}

// A locale text in UTF-8; nullopt when the locale's character set cannot be converted.
std::optional<std::string> toUtf8(const char* text, const char* codeset) {
    if (text == nullptr) return std::string();
    if (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
        return std::string(text);
    const iconv_t cd = ::iconv_open("UTF-8", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in(text);
    std::string out(in.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t result = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    if (result == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

bool hasNoFormatsOfItsOwn(std::string_view name) {
    return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

std::optional<RegionalSettings> fromTimeLocale(locale_t loc) {
    if (hasNoFormatsOfItsOwn(::nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), loc))) return std::nullopt;
    const char* codeset = ::nl_langinfo_l(_NL_TIME_CODESET, loc);
    auto text = [&](nl_item item) { return toUtf8(::nl_langinfo_l(item, loc), codeset); };
    RegionalSettings r = RegionalSettings::german();
    applyDateFormat(::nl_langinfo_l(D_FMT, loc), r);
    const auto am = text(AM_STR);
    const auto pm = text(PM_STR);
    applyTimeFormat(::nl_langinfo_l(T_FMT, loc), ::nl_langinfo_l(T_FMT_AMPM, loc), am.value_or(""),
                    pm.value_or(""), r);
    const nl_item days[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
    for (int i = 0; i < 7; ++i) {
        if (auto name = text(days[i]); name && !name->empty()) r.shortDayNames[i] = *name;
    }
    return r;
}

// Empty when the user's LC_NUMERIC has no locale of its own.
std::string decimalSeparatorOfUserLocale() {
    const locale_t loc = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return {};
    std::string out;
    if (!hasNoFormatsOfItsOwn(::nl_langinfo_l(_NL_LOCALE_NAME(LC_NUMERIC), loc))) {
        out = toUtf8(::nl_langinfo_l(RADIXCHAR, loc), ::nl_langinfo_l(_NL_NUMERIC_CODESET, loc))
                  .value_or(std::string());
    }
    ::freelocale(loc);
    return out;
}

}  // namespace

RegionalSettings RegionalSettings::german() {
    RegionalSettings r;
    r.dateOrder = DateOrder::DayMonthYear;
    r.dateSeparator = ".";
    r.fourDigitYear = true;
    r.dayMonthLeadingZero = true;
    r.timeSeparator = ":";
    r.hourLeadingZero = true;
    r.twelveHour = false;
    r.amMarker.clear();
    r.pmMarker.clear();
    r.markerBeforeTime = false;
    r.decimalSeparator = ",";
    r.shortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    return r;
}

RegionalSettings RegionalSettings::fromUserLocale() {
    RegionalSettings r = german();
    const locale_t loc = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (loc != static_cast<locale_t>(nullptr)) {
        if (auto own = fromTimeLocale(loc)) r = std::move(*own);
        ::freelocale(loc);
    }
    if (auto separator = decimalSeparatorOfUserLocale(); !separator.empty())
        r.decimalSeparator = std::move(separator);
    return r;
}

}  // namespace settings
