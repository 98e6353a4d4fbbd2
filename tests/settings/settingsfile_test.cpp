// The settings file: where it lives, the 21 keys with their defaults, round trips under several
// regional settings, the edge cases of the value kinds, bad files, refused and failing writes,
// and a save killed in the middle.
#include "settings/settingsfile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "settings/datetimetext.h"
#include "settings/profile.h"
#include "settings/regionalfixtures.h"
#include "settings/tempdir.h"
#include "support/dates.h"

namespace settings {
namespace {

using settingstest::readFile;
using settingstest::ScopedEnv;
using settingstest::TempDir;
using settingstest::writeFile;
using timesync::DateTime;

constexpr int kYear = 2025;

const char* const kKeys[] = {"Server",    "Port",     "INetsynchro", "UTC",    "WST",    "Offset",
                             "Minimiert", "Synchart", "sa_0",        "sa_1",   "sa_2",   "sa_3",
                             "sa_3_1",    "sa_3_2",   "sa_3_3",      "sa_3_4", "sa_3_5", "sa_3_6",
                             "sa_3_7",    "sa_4",     "sa_4_T"};

using testsupport::at;

// What a load gives with no file at all.
StoredSettings defaults() {
    StoredSettings s;
    s.Offset = at(2000, 12, 30);
    s.schedule.IntervalTime = s.schedule.DailyTime = s.schedule.WeeklyTime =
        s.schedule.MonthlyTime = at(2000, 12, 30, 8);
    return s;
}

// Every value unlike its default.
StoredSettings changed() {
    StoredSettings s;
    s.Server = "zeit.müller.example";
    s.Port = "4037";
    s.INetsynchro = s.UTC = s.WST = true;
    s.Offset = at(1899, 12, 30, 0, 0, 42);
    s.Minimiert = false;
    s.schedule.SyncMode = 3;
    s.schedule.IntervalTime = at(1899, 12, 30, 1, 30);
    s.schedule.HourlyMinute = 59;
    s.schedule.DailyTime = at(2024, 2, 29, 23, 59, 59);
    s.schedule.WeeklyTime = at(1950, 6, 1, 12);
    s.schedule.WeeklyDays = {0, 1, 0, 1, 0, 1, 0, 1};
    s.schedule.MonthlyTime = at(2099, 1, 1);  // midnight: written as the date alone
    s.schedule.MonthlyDay = 31;
    return s;
}

using settingstest::american;

TEST(SettingsFilePath, FollowsXdgConfigHome) {
    const struct {
        const char* xdg;
        const char* home;
        std::filesystem::path expected;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/Talvanir Quorvel.ini"},
        {"", "/home/u", "/home/u/.config/Talvanir Quorvel.ini"},
        {nullptr, "/home/u", "/home/u/.config/Talvanir Quorvel.ini"},
        {"relative/cfg", "/home/u", "/home/u/.config/Talvanir Quorvel.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(settingsFilePath(), c.expected);
    }
}

TEST(LoadSettingsFile, MissingFileGivesDefaultsUnderAnySettingsAndCreatesNothing) {
    TempDir dir;
    const auto path = dir.path() / "cfg" / "Talvanir Quorvel.ini";
    for (const RegionalSettings& regional : {RegionalSettings::german(), american()}) {
        const LoadResult loaded = loadSettingsFile(path, regional, kYear);
        EXPECT_EQ(loaded.values, defaults());
        EXPECT_EQ(loaded.values.Server, "time.nist.gov");
        EXPECT_TRUE(loaded.errors.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cfg"));
}

TEST(SaveSettingsFile, FirstSaveWritesTheSectionAndTheKeysInOrder) {
    TempDir dir;
    const auto path = dir.path() / "new" / "Talvanir Quorvel.ini";
    StoredSettings values = changed();
    values.Server = "  zeit.example  ";
    ASSERT_TRUE(saveSettingsFile(path, values, RegionalSettings::german()).ok());
    EXPECT_EQ(readFile(path),
              "[Setup]\n"
              "Server=  zeit.example  \n"
              "Port=4037\n"
              "INetsynchro=1\n"
              "UTC=1\n"
              "WST=1\n"
              "Offset=30.12.1899 00:00:42\n"
              "Minimiert=0\n"
              "Synchart=3\n"
              "sa_0=30.12.1899 01:30:00\n"
              "sa_1=59\n"
              "sa_2=29.02.2024 23:59:59\n"
              "sa_3=01.06.1950 12:00:00\n"
              "sa_3_1=1\n"
              "sa_3_2=0\n"
              "sa_3_3=1\n"
              "sa_3_4=0\n"
              "sa_3_5=1\n"
              "sa_3_6=0\n"
              "sa_3_7=1\n"
              "sa_4=01.01.2099\n"
              "sa_4_T=31\n");
    // The blanks around the server text do not come back.
    EXPECT_EQ(loadSettingsFile(path, RegionalSettings::german(), kYear).values.Server,
              "zeit.example");
}

TEST(SaveSettingsFile, LoadGivesBackEverySettingUnderEachRegionalSetting) {
    std::vector<std::pair<std::string, RegionalSettings>> kinds = {
        {"German", RegionalSettings::german()}, {"constructed en_US", american()}};
    for (const char* locale : {"C", "en_US.UTF-8", "de_DE.UTF-8", "ko_KR.UTF-8"}) {
        ScopedEnv env("LC_ALL", locale);
        const locale_t loc = ::newlocale(LC_TIME_MASK, locale, static_cast<locale_t>(nullptr));
        if (loc == static_cast<locale_t>(nullptr)) continue;  // not installed here
        ::freelocale(loc);
        kinds.emplace_back(locale, RegionalSettings::fromUserLocale());
    }
    StoredSettings withMilliseconds = changed();
    withMilliseconds.schedule.DailyTime =
        DateTime(withMilliseconds.schedule.DailyTime.days() + 0.7 / 86400);  // dropped when written
    for (const auto& [name, regional] : kinds) {
        SCOPED_TRACE(name);
        TempDir dir;
        const auto path = dir.path() / "Talvanir Quorvel.ini";
        const std::pair<StoredSettings, StoredSettings> savedAndLoaded[] = {
            {defaults(), defaults()}, {changed(), changed()}, {withMilliseconds, changed()}};
        for (const auto& [saved, expected] : savedAndLoaded) {
            ASSERT_TRUE(saveSettingsFile(path, saved, regional).ok());
            const LoadResult loaded = loadSettingsFile(path, regional, kYear);
            EXPECT_EQ(loaded.values, expected);
            EXPECT_TRUE(loaded.errors.empty());
        }
    }
}

TEST(LoadSettingsFile, ReadsEachKindOfValueByTheProfileRules) {
    const RegionalSettings german = RegionalSettings::german();
    const struct {
        const char* name;
        std::string file;
        std::function<void(StoredSettings&)> expect;  // applied to the defaults
        std::vector<std::string> errors = {};
    } cases[] = {
        {"hexadecimal 0x", "[Setup]\nSynchart=0x3\n",
         [](StoredSettings& s) { s.schedule.SyncMode = 3; }},
        {"hexadecimal $", "[Setup]\nSynchart=$4\n",
         [](StoredSettings& s) { s.schedule.SyncMode = 4; }},
        {"outside the modes, kept", "[Setup]\nSynchart=7\nsa_1=75\nsa_4_T=-2\n",
         [](StoredSettings& s) {
             s.schedule.SyncMode = 7;
             s.schedule.HourlyMinute = 75;
             s.schedule.MonthlyDay = -2;
         }},
        {"a word", "[Setup]\nSynchart=zwei\nsa_4_T=\n", [](StoredSettings&) {}},
        {"out of range", "[Setup]\nSynchart=2147483648\nsa_1=-99999999999\n",
         [](StoredSettings&) {}},
        {"Booleans 2 and -1", "[Setup]\nINetsynchro=2\nUTC=-1\nsa_3_4=9\n",
         [](StoredSettings& s) {
             s.INetsynchro = s.UTC = true;
             s.schedule.WeeklyDays[4] = 1;
         }},
        {"Boolean word or empty: default", "[Setup]\nMinimiert=yes\nWST=\n",
         [](StoredSettings&) {}},
        {"window hidden", "[Setup]\nMinimiert=0\n", [](StoredSettings& s) { s.Minimiert = false; }},
        {"quoted values", "[Setup]\nServer=\" a b \"\nPort='37 '\n",
         [](StoredSettings& s) {
             s.Server = " a b ";
             s.Port = "37 ";
         }},
        {"other capitals", "[SETUP]\nserver=x\nSYNCHART=2\nSa_3_1=1\n",
         [](StoredSettings& s) {
             s.Server = "x";
             s.schedule.SyncMode = 2;
             s.schedule.WeeklyDays[1] = 1;
         }},
        {"a time alone", "[Setup]\nsa_0=07:30:00\nOffset=0:00:05\n",
         [](StoredSettings& s) {
             s.schedule.IntervalTime = at(1899, 12, 30, 7, 30);
             s.Offset = at(1899, 12, 30, 0, 0, 5);
         }},
        {"a date alone is midnight", "[Setup]\nsa_2=01.02.2003\n",
         [](StoredSettings& s) { s.schedule.DailyTime = at(2003, 2, 1); }},
        {"the default texts written out",
         "[Setup]\nOffset=30.12.00 00:00:00\nsa_4=30.12.00 08:00:00\n", [](StoredSettings&) {}},
        {"unreadable texts: default, error, loading goes on",
         "[Setup]\nOffset=gestern\nSynchart=0\nsa_2=31.02.2024 08:00:00\nsa_4_T=15\n",
         [](StoredSettings& s) {
             s.schedule.SyncMode = 0;
             s.schedule.MonthlyDay = 15;
         },
         {"'gestern' ist kein gültiger Datums- und Zeitwert",
          "'31.02.2024 08:00:00' ist kein gültiger Datums- und Zeitwert"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.path() / "Talvanir Quorvel.ini";
        writeFile(path, c.file);
        StoredSettings expected = defaults();
        c.expect(expected);
        const LoadResult loaded = loadSettingsFile(path, german, kYear);
        EXPECT_EQ(loaded.values, expected);
        EXPECT_EQ(loaded.errors, c.errors);
    }
}

TEST(SaveSettingsFile, KeepsOtherSectionsLinesAndKeys) {
    TempDir dir;
    const auto path = dir.path() / "Talvanir Quorvel.ini";
    writeFile(path,
              "; von Hand\n[Other]\nServer=fremd\n\n[setup]\nSERVER=alt\nExtra=bleibt\n;note\n\n"
              "[Tail]\nb=2\n");
    ASSERT_TRUE(saveSettingsFile(path, defaults(), RegionalSettings::german()).ok());
    const std::string text = readFile(path);
    EXPECT_TRUE(text.starts_with(
        "; von Hand\n[Other]\nServer=fremd\n\n[setup]\nSERVER=time.nist.gov\nExtra=bleibt\n;note\n"
        "Port=37\n"))
        << text;
    EXPECT_TRUE(text.ends_with("sa_4_T=1\n\n[Tail]\nb=2\n")) << text;
    const ProfileText profile(text);
    EXPECT_EQ(profile.value("Other", "Server"), "fremd");
    EXPECT_EQ(profile.value("Setup", "Extra"), "bleibt");
    for (const char* key : kKeys) EXPECT_TRUE(profile.value("Setup", key)) << key;
}

// Bad files: each loads without a crash, with defaults for what cannot be read, and a save over
// it gives a file that loads back the saved values.
TEST(LoadSettingsFile, SurvivesBadFiles) {
    std::mt19937 random(7);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage) c = static_cast<char>(random());

    const std::string longLine = "[Setup]\nServer=" + std::string(100000, 'x') + "\nSynchart=2\n";
    std::string tenMegabytes = "[Other]\n";
    while (tenMegabytes.size() < 10 * 1024 * 1024)
        tenMegabytes += "k=" + std::string(100, 'v') + "\n";
    tenMegabytes += "[Setup]\nSynchart=4\n";

    const struct {
        const char* name;
        std::string file;
        std::function<void(StoredSettings&)> expect;
        std::size_t errors;
        bool saveToo;
    } cases[] = {
        {"empty file", "", [](StoredSettings&) {}, 0, true},
        {"binary garbage", garbage, [](StoredSettings&) {}, 0, true},
        {"garbage inside the section", "[Setup]\n" + garbage.substr(0, 4096),
         [](StoredSettings&) {}, 0, true},
        {"no section line", "Server=x\nSynchart=3\n", [](StoredSettings&) {}, 0, true},
        {"duplicate keys: the first counts", "[Setup]\nSynchart=2\nSynchart=3\n",
         [](StoredSettings& s) { s.schedule.SyncMode = 2; }, 0, true},
        {"invalid UTF-8", "[Setup]\nServer=\xff\xfe\xc3\nsa_0=\xc3\x28\n",
         [](StoredSettings& s) { s.Server = "\xff\xfe\xc3"; }, 1, true},
        {"a line of 100 000 characters", longLine,
         [](StoredSettings& s) {
             s.Server = std::string(2047, 'x');
             s.schedule.SyncMode = 2;
         },
         0, true},
        {"10 MB", tenMegabytes, [](StoredSettings& s) { s.schedule.SyncMode = 4; }, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.path() / "Talvanir Quorvel.ini";
        writeFile(path, c.file);
        StoredSettings expected = defaults();
        c.expect(expected);
        const LoadResult loaded = loadSettingsFile(path, RegionalSettings::german(), kYear);
        EXPECT_EQ(loaded.values, expected);
        EXPECT_EQ(loaded.errors.size(), c.errors);
        if (!c.saveToo) continue;
        ASSERT_TRUE(saveSettingsFile(path, changed(), RegionalSettings::german()).ok());
        EXPECT_EQ(loadSettingsFile(path, RegionalSettings::german(), kYear).values, changed());
    }
}

TEST(SaveSettingsFile, RefusedFolderGivesTheMessageWithTheFullPath) {
    TempDir dir;
    writeFile(dir.path() / "plain", "");
    std::vector<std::filesystem::path> refused = {dir.path() / "plain" / "Talvanir Quorvel.ini"};
    if (std::filesystem::is_directory("/proc/self")) {
        refused.emplace_back("/proc/Talvanir Quorvel.ini");  // refused even to root
    }
    if (::geteuid() != 0) {
        std::filesystem::create_directory(dir.path() / "ro");
        std::filesystem::permissions(dir.path() / "ro", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_exec);
        refused.push_back(dir.path() / "ro" / "Talvanir Quorvel.ini");
    }
    for (const auto& path : refused) {
        EXPECT_EQ(saveSettingsFile(path, defaults(), RegionalSettings::german()).error,
                  "In " + path.string() + " kann nicht geschrieben werden");
    }
}

// The disk fills up at the key Offset (the file may grow by 5 bytes, Offset needs 9 more): the
// save stops there with the message, the keys before it hold their new values and all later keys
// their old ones.
TEST(SaveSettingsFile, FirstFailingWriteEndsTheSaveAndKeepsTheEarlierKeys) {
    TempDir dir;
    const auto path = dir.path() / "Talvanir Quorvel.ini";
    ASSERT_TRUE(saveSettingsFile(path, defaults(), RegionalSettings::german()).ok());
    const auto oldSize = std::filesystem::file_size(path);
    StoredSettings next = defaults();
    next.INetsynchro = next.UTC = true;        // same length as before
    next.Offset = at(2000, 12, 30, 13, 5, 9);  // "30.12.2000" becomes "30.12.2000 13:05:09"
    next.schedule.SyncMode = 2;                // would fit, but comes after Offset

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{oldSize + 5, oldSize + 5};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string error = saveSettingsFile(path, next, RegionalSettings::german()).error;
        [[maybe_unused]] const auto written = ::write(pipeFds[1], error.data(), error.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string error;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) error.append(buffer, n);
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);

    EXPECT_EQ(error, "In " + path.string() + " kann nicht geschrieben werden");
    const ProfileText text(readFile(path));
    EXPECT_EQ(text.value("Setup", "INetsynchro"), "1");
    EXPECT_EQ(text.value("Setup", "UTC"), "1");
    EXPECT_EQ(text.value("Setup", "Offset"), "30.12.2000");
    EXPECT_EQ(text.value("Setup", "Synchart"), "1");
}

// A save killed at random moments: the file always parses and every key holds one of the two
// values that the saves alternate between.
TEST(SaveSettingsFile, KilledSaveLeavesOldOrNewValueOfEveryKey) {
    TempDir dir;
    const auto path = dir.path() / "Talvanir Quorvel.ini";
    writeFile(path, "[Other]\nkeep=1\n");
    const RegionalSettings german = RegionalSettings::german();
    ASSERT_TRUE(saveSettingsFile(path, defaults(), german).ok());
    const ProfileText first(readFile(path));
    ASSERT_TRUE(saveSettingsFile(path, changed(), german).ok());
    const ProfileText second(readFile(path));

    std::mt19937 random(3);
    std::uniform_int_distribution<int> delayMicroseconds(0, 20000);
    for (int round = 0; round < 25; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                (void)saveSettingsFile(path, i % 2 ? changed() : defaults(), german);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        SCOPED_TRACE(round);
        const ProfileText now(readFile(path));
        EXPECT_EQ(now.value("Other", "keep"), "1");
        for (const char* key : kKeys) {
            const auto value = now.value("Setup", key);
            EXPECT_TRUE(value == first.value("Setup", key) || value == second.value("Setup", key))
                << key << " = " << value.value_or("(missing)");
        }
        EXPECT_TRUE(loadSettingsFile(path, german, kYear).errors.empty());
    }
}

}  // namespace
}  // namespace settings
