// "Talvanir Quorvel.ini" in the XDG configuration folder: the 21 keys of section Setup, read and
// written in one fixed order through the profile layer. An unreadable date-time text gives its
// key's default and an error, and loading goes on, so that a bad text can never leave a schedule
// of zeros behind (which would synchronise on every tick).
#include "settingsfile.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <system_error>

#include "datetimetext.h"
#include "profile.h"

namespace settings {

namespace {

using timesync::DateTime;

// The key table: hands every key, in the order both directions handle them, to the visitor with
// its field and default.
template <typename Settings, typename Visitor>
void visitKeys(Settings& s, Visitor& v) {
    auto& r = s.schedule;
    v.text("Server", s.Server, kDefaultServer);
    v.text("Port", s.Port, kDefaultPort);
    v.flag("INetsynchro", s.INetsynchro, false);
    v.flag("UTC", s.UTC, false);
    v.flag("WST", s.WST, false);
    v.dateTime("Offset", s.Offset, kDefaultOffsetText);
    v.flag("Minimiert", s.Minimiert, true);
    v.integer("Synchart", r.SyncMode, schedule::ModeHourly);
    v.dateTime("sa_0", r.IntervalTime, kDefaultScheduleTimeText);
    v.integer("sa_1", r.HourlyMinute, 0);
    v.dateTime("sa_2", r.DailyTime, kDefaultScheduleTimeText);
    v.dateTime("sa_3", r.WeeklyTime, kDefaultScheduleTimeText);
    static const char* const kDayKeys[] = {"sa_3_1", "sa_3_2", "sa_3_3", "sa_3_4",
                                           "sa_3_5", "sa_3_6", "sa_3_7"};
    for (int day = 1; day <= 7; ++day) v.flag(kDayKeys[day - 1], r.WeeklyDays[day], false);
    v.dateTime("sa_4", r.MonthlyTime, kDefaultScheduleTimeText);
    v.integer("sa_4_T", r.MonthlyDay, 1);
}

struct Loader {
    ProfileFile& file;
    const RegionalSettings& regional;
    int currentYear;
    std::vector<std::string>& errors;

    void text(const char* key, std::string& field, const char* defaultValue) {
        field = file.readString(kSection, key, defaultValue);
    }
    // Also the weekday flags: whatever non-zero number the file holds becomes 1.
    template <typename Flag>
    void flag(const char* key, Flag& field, bool defaultValue) {
        field = file.readBool(kSection, key, defaultValue);
    }
    void integer(const char* key, std::int32_t& field, std::int32_t defaultValue) {
        field = file.readInteger(kSection, key, defaultValue);
    }
    void dateTime(const char* key, DateTime& field, const char* defaultText) {
        const std::string text = file.readString(kSection, key, defaultText);
        auto value = strToDateTime(text, regional, currentYear);
        if (!value) {
            errors.push_back(invalidDateTimeMessage(text));
            value = strToDateTime(defaultText, regional, currentYear);  // reads under any settings
        }
        field = value.value_or(DateTime());
    }
};

// Edits the file's text in memory; the save writes it once at the end.
struct Saver {
    ProfileFile& file;
    const RegionalSettings& regional;

    void text(const char* key, const std::string& field, const char*) {
        file.setString(kSection, key, field);
    }
    template <typename Flag>
    void flag(const char* key, const Flag& field, bool) {
        file.setBool(kSection, key, field != 0);
    }
    void integer(const char* key, std::int32_t field, std::int32_t) {
        file.setInteger(kSection, key, field);
    }
    void dateTime(const char* key, DateTime field, const char*) {
        file.setString(kSection, key, dateTimeToStr(field, regional));
    }
};

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

}  // namespace

std::filesystem::path settingsFilePath() {
    // A relative XDG_CONFIG_HOME is invalid by the XDG base directory rules and is ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path folder;
    if (xdg != nullptr && *xdg == '/') {
        folder = xdg;
    } else {
        folder = homeFolder() / ".config";
    }
    return folder / kSettingsFileName;
}

LoadResult loadSettingsFile(const std::filesystem::path& path, const RegionalSettings& regional,
                            int currentYear) {
    LoadResult result;
    try {
        ProfileFile file(path);
        Loader loader{file, regional, currentYear, result.errors};
        visitKeys(result.values, loader);
    } catch (const std::exception&) {
        // Only when memory runs out: every key takes its default (an empty path names no file).
        result = LoadResult{};
        ProfileFile none{std::filesystem::path()};
        Loader loader{none, regional, currentYear, result.errors};
        visitKeys(result.values, loader);
    }
    return result;
}

WriteResult saveSettingsFile(const std::filesystem::path& path, const StoredSettings& values,
                             const RegionalSettings& regional) {
    try {
        std::error_code ec;
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
        ProfileFile file(path);
        Saver saver{file, regional};
        visitKeys(values, saver);
        return file.flush();
    } catch (const std::exception&) {
        return {cannotWriteMessage(path)};
    }
}

}  // namespace settings
