// The settings file: where it lives, the 21 keys with their defaults, round trips under several
// regional settings, the edge cases of the value kinds, bad files, refused and failing saves,
// one replacement per save, and a save killed in the middle.
#include "settings/settingsfile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// Passed to each load as its year argument and kept fixed, so results do not depend on the day the
// tests run; under it the case with "30.12.00" expects the year 2000.
constexpr int kYear = 2025;

// The 21 keys of the Setup section, in the order a first save writes them; a save into an existing
// file is checked to leave each of them present.
const char* const kKeys[] = {"Server",    "Port",     "INetsynchro", "UTC",    "WST",    "Offset",
                             "Minimiert", "Synchart", "sa_0",        "sa_1",   "sa_2",   "sa_3",
                             "sa_3_1",    "sa_3_2",   "sa_3_3",      "sa_3_4", "sa_3_5", "sa_3_6",
                             "sa_3_7",    "sa_4",     "sa_4_T"};

using testsupport::at;

// What a load gives with no file at all.
StoredSettings defaults() {
    // Only Offset and the four schedule times are set by hand, so a missing file must load them as
    // 30 Dec 2000, with 08:00 for the schedule times; every other field must equal its member
    // default.
    StoredSettings s;
    s.Offset = at(2000, 12, 30);
    s.schedule.IntervalTime = s.schedule.DailyTime = s.schedule.WeeklyTime =
        s.schedule.MonthlyTime = at(2000, 12, 30, 8);
    return s;
}

// Every value unlike its default.
StoredSettings changed() {
    // Each field differs from defaults(), so a round trip that dropped or swapped any one of them
    // would show.
    StoredSettings s;
    s.Server = "zeit.müller.example";
    s.Port = "4037";
    s.INetsynchro = s.UTC = s.WST = true;
    // Day zero with a time of day; the expected file text shows it written with its date,
    // "30.12.1899 00:00:42", not as a time alone.
    s.Offset = at(1899, 12, 30, 0, 0, 42);
    s.Minimiert = false;
    s.schedule.SyncMode = 3;
    s.schedule.IntervalTime = at(1899, 12, 30, 1, 30);
    s.schedule.HourlyMinute = 59;
    // A leap day at its last second, to catch an off-by-one in the day or the seconds.
    s.schedule.DailyTime = at(2024, 2, 29, 23, 59, 59);
    s.schedule.WeeklyTime = at(1950, 6, 1, 12);
    // Entry n is written as key sa_3_n, so entry 0 never reaches the file; the alternating pattern
    // makes any shifted index show.
    s.schedule.WeeklyDays = {0, 1, 0, 1, 0, 1, 0, 1};
    s.schedule.MonthlyTime = at(2099, 1, 1);  // midnight: written as the date alone
    s.schedule.MonthlyDay = 31;
    return s;
}

using settingstest::american;

// XDG_CONFIG_HOME counts only when it is set, non-empty and absolute; in the other three cases the
// path falls back to HOME/.config.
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
        // Both ScopedEnv objects put the old variables back at the end of each pass, before the
        // next case sets them again.
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(settingsFilePath(), c.expected);
    }
}

TEST(LoadSettingsFile, MissingFileGivesDefaultsUnderAnySettingsAndCreatesNothing) {
    // The folder "cfg" does not exist, so a load must not create it on the way; the last check
    // proves that.
    TempDir dir;
    const auto path = dir.path() / "cfg" / "Talvanir Quorvel.ini";
    for (const RegionalSettings& regional : {RegionalSettings::german(), american()}) {
        const LoadResult loaded = loadSettingsFile(path, regional, kYear);
        EXPECT_EQ(loaded.values, defaults());
        // defaults() leaves Server at its member default, so this pins the actual text a missing
        // file gives.
        EXPECT_EQ(loaded.values.Server, "time.nist.gov");
        EXPECT_TRUE(loaded.errors.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cfg"));
}

TEST(SaveSettingsFile, FirstSaveWritesTheSectionAndTheKeysInOrder) {
    TempDir dir;
    // The folder "new" does not exist yet: the save has to create it.
    const auto path = dir.path() / "new" / "Talvanir Quorvel.ini";
    StoredSettings values = changed();
    values.Server = "  zeit.example  ";
    ASSERT_TRUE(saveSettingsFile(path, values, RegionalSettings::german()).ok());
    // Under the German settings dates are day.month.year with dots and a 24-hour clock, Booleans
    // are written as 1 and 0, and WeeklyDays entries 1 to 7 become sa_3_1 to sa_3_7.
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
    // Each locale is tried through LC_ALL, since fromUserLocale reads the process environment;
    // locales missing on this machine are skipped.
    for (const char* locale : {"C", "en_US.UTF-8", "de_DE.UTF-8", "ko_KR.UTF-8"}) {
        ScopedEnv env("LC_ALL", locale);
        // Used only to learn whether the locale exists; the handle is freed at once.
        const locale_t loc = ::newlocale(LC_TIME_MASK, locale, static_cast<locale_t>(nullptr));
        if (loc == static_cast<locale_t>(nullptr)) continue;  // not installed here
        ::freelocale(loc);
        kinds.emplace_back(locale, RegionalSettings::fromUserLocale());
    }
    StoredSettings withMilliseconds = changed();
    // 0.7 / 86400 of a day is 0.7 seconds, giving 23:59:59.7; the load must give back 23:59:59, so
    // the fraction is cut off, not rounded up to 1 March 00:00:00.
    withMilliseconds.schedule.DailyTime =
        DateTime(withMilliseconds.schedule.DailyTime.days() + 0.7 / 86400);  // dropped when written
    for (const auto& [name, regional] : kinds) {
        SCOPED_TRACE(name);
        TempDir dir;
        const auto path = dir.path() / "Talvanir Quorvel.ini";
        // The three saves go to the same path in turn, so the second and third each overwrite an
        // existing file.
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
    // Cases whose lambda does nothing expect the plain defaults and no message: a word or an empty
    // value for an integer, a number outside int such as 2147483648, and a Boolean given as a word
    // or left empty.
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
             // Synchart 7, sa_1 75 and sa_4_T -2 come back as written: the load applies no range
             // check to these integers.
             s.schedule.SyncMode = 7;
             s.schedule.HourlyMinute = 75;
             s.schedule.MonthlyDay = -2;
         }},
        {"a word", "[Setup]\nSynchart=zwei\nsa_4_T=\n", [](StoredSettings&) {}},
        {"out of range", "[Setup]\nSynchart=2147483648\nsa_1=-99999999999\n",
         [](StoredSettings&) {}},
        {"Booleans 2 and -1", "[Setup]\nINetsynchro=2\nUTC=-1\nsa_3_4=9\n",
         [](StoredSettings& s) {
             // Any non-zero integer reads as true: 2 and -1 both give true, and sa_3_4=9 is stored
             // as 1.
             s.INetsynchro = s.UTC = true;
             s.schedule.WeeklyDays[4] = 1;
         }},
        {"Boolean word or empty: default", "[Setup]\nMinimiert=yes\nWST=\n",
         [](StoredSettings&) {}},
        {"window hidden", "[Setup]\nMinimiert=0\n", [](StoredSettings& s) { s.Minimiert = false; }},
        {"quoted values", "[Setup]\nServer=\" a b \"\nPort='37 '\n",
         [](StoredSettings& s) {
             // The outer quotes, double or single, are removed, and the blanks inside them stay.
             s.Server = " a b ";
             s.Port = "37 ";
         }},
        {"other capitals", "[SETUP]\nserver=x\nSYNCHART=2\nSa_3_1=1\n",
         [](StoredSettings& s) {
             // The section name and the key names match without regard to case.
             s.Server = "x";
             s.schedule.SyncMode = 2;
             s.schedule.WeeklyDays[1] = 1;
         }},
        {"a time alone", "[Setup]\nsa_0=07:30:00\nOffset=0:00:05\n",
         [](StoredSettings& s) {
             // A time without a date falls on 30 Dec 1899, and a one-digit hour such as "0:00:05"
             // is accepted.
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
             // Offset and sa_2 fall back to their defaults with one message each, while Synchart
             // and sa_4_T, read after them, still take effect.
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
        // Each case's expected values are the defaults with the case's changes applied.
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
    // A comment line, a Server key in another section, a lower-case [setup] with an upper-case
    // key, an unknown key and a note, then a blank line before [Tail].
    writeFile(path,
              "; von Hand\n[Other]\nServer=fremd\n\n[setup]\nSERVER=alt\nExtra=bleibt\n;note\n\n"
              "[Tail]\nb=2\n");
    ASSERT_TRUE(saveSettingsFile(path, defaults(), RegionalSettings::german()).ok());
    const std::string text = readFile(path);
    // The existing key keeps its spelling SERVER and the header stays "[setup]"; the missing keys,
    // starting with Port=37, go in after the section's last non-blank line, before the blank line
    // that leads to [Tail].
    EXPECT_TRUE(text.starts_with(
        "; von Hand\n[Other]\nServer=fremd\n\n[setup]\nSERVER=time.nist.gov\nExtra=bleibt\n;note\n"
        "Port=37\n"))
        << text;
    EXPECT_TRUE(text.ends_with("sa_4_T=1\n\n[Tail]\nb=2\n")) << text;
    // Parsing the saved text shows that the key in [Other] and the unknown key kept their values
    // and that all 21 keys can be found.
    const ProfileText profile(text);
    EXPECT_EQ(profile.value("Other", "Server"), "fremd");
    EXPECT_EQ(profile.value("Setup", "Extra"), "bleibt");
    for (const char* key : kKeys) EXPECT_TRUE(profile.value("Setup", key)) << key;
}

// Bad files: each loads without a crash, with defaults for what cannot be read, and a save over
// it gives a file that loads back the saved values.
TEST(LoadSettingsFile, SurvivesBadFiles) {
    // A fixed seed makes the garbage bytes, zero bytes among them, the same on every run.
    std::mt19937 random(7);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage) c = static_cast<char>(random());

    // The 100 000-character value loads back cut to 2047 characters, and the Synchart line after
    // it is still read.
    const std::string longLine = "[Setup]\nServer=" + std::string(100000, 'x') + "\nSynchart=2\n";
    // More than 10 MiB of lines in another section, with [Setup] only at the end, so the section
    // must still be found there.
    std::string tenMegabytes = "[Other]\n";
    while (tenMegabytes.size() < 10 * 1024 * 1024)
        tenMegabytes += "k=" + std::string(100, 'v') + "\n";
    tenMegabytes += "[Setup]\nSynchart=4\n";

    const struct {
        const char* name;
        std::string file;
        std::function<void(StoredSettings&)> expect;
        std::size_t errors;
        // When false, the case checks the load only and skips the save-and-reload step.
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
        // Saving over each bad file must give a file that loads back changed() exactly.
        ASSERT_TRUE(saveSettingsFile(path, changed(), RegionalSettings::german()).ok());
        EXPECT_EQ(loadSettingsFile(path, RegionalSettings::german(), kYear).values, changed());
    }
}

TEST(SaveSettingsFile, RefusedFolderGivesTheMessageWithTheFullPath) {
    TempDir dir;
    writeFile(dir.path() / "plain", "");
    // A path below a regular file, below /proc (refused even with root rights), and below a
    // read-only folder; the last is added only for non-root users, whose permission bits are
    // enforced.
    std::vector<std::filesystem::path> refused = {dir.path() / "plain" / "Talvanir Quorvel.ini"};
    if (std::filesystem::is_directory("/proc/self")) {
        refused.emplace_back("/proc/Talvanir Quorvel.ini");  // refused even to root
    }
    if (::geteuid() != 0) {
        std::filesystem::create_directory(dir.path() / "ro");
        // Read and search rights without write rights; the TempDir destructor adds the owner's
        // rights back before it removes the folder.
        std::filesystem::permissions(dir.path() / "ro", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_exec);
        refused.push_back(dir.path() / "ro" / "Talvanir Quorvel.ini");
    }
    for (const auto& path : refused) {
        EXPECT_EQ(saveSettingsFile(path, defaults(), RegionalSettings::german()).error,
                  "In " + path.string() + " kann nicht geschrieben werden");
    }
}

// The disk fills up during the save: the file may grow by 5 bytes, and the new Offset needs 9
// more. The message, and the old file whole: also the keys before Offset keep their old values.
TEST(SaveSettingsFile, RefusedSaveLeavesTheOldFileWhole) {
    TempDir dir;
    const auto path = dir.path() / "Talvanir Quorvel.ini";
    ASSERT_TRUE(saveSettingsFile(path, defaults(), RegionalSettings::german()).ok());
    const std::string old = readFile(path);
    StoredSettings next = defaults();
    // "1" in place of "0" keeps the length, so only the Offset line makes the file longer.
    next.INetsynchro = next.UTC = true;        // same length as before
    next.Offset = at(2000, 12, 30, 13, 5, 9);  // "30.12.2000" becomes "30.12.2000 13:05:09"

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Forking keeps the file-size limit and the ignored signal inside the child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The file may grow by 5 bytes, while the new Offset text needs 9 more, so the write must
        // go over the limit.
        const rlimit limit{old.size() + 5, old.size() + 5};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string error = saveSettingsFile(path, next, RegionalSettings::german()).error;
        // The child sends its error text through the pipe and leaves with _exit, so no test
        // framework exit handlers run in it.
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
    EXPECT_EQ(readFile(path), old);
}

// A save replaces the file once (one rename into its name, seen by inotify); a save that would
// not change the text touches nothing.
TEST(SaveSettingsFile, OneReplacementPerSaveAndNoneWhenNothingChanges) {
    TempDir dir;
    const auto path = dir.path() / "Talvanir Quorvel.ini";
    // The file has no Setup section yet, so the first save of defaults() changes its text as well.
    writeFile(path, "[Other]\nkeep=1\n");
    // Non-blocking, so read returns -1 once no event is left and the drain loop ends.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The folder is watched, not the file, because a rename into the name puts a new file in place
    // of the old one.
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(),
                                  IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_DELETE),
              0);
    // The events since the last call: how many renamed a file into the settings file's name, and
    // how many there were in all.
    const auto events = [watch, name = path.filename().string()] {
        std::pair<int, int> count{0, 0};
        // Aligned so that each record in the buffer can be read as an inotify_event.
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // The name is present only when len is above zero, so len is checked before the
                // name is compared.
                if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && name == event->name)
                    ++count.first;
                ++count.second;
                // Each record is the fixed header followed by len bytes of the name, padding
                // included.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    };

    const RegionalSettings german = RegionalSettings::german();
    for (const StoredSettings& values : {defaults(), changed()}) {
        ASSERT_TRUE(saveSettingsFile(path, values, german).ok());
        // Each call also drains the queue, so the next call counts only what the following save
        // did.
        EXPECT_EQ(events().first, 1);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        ASSERT_TRUE(saveSettingsFile(path, values, german).ok());  // the close step's save
        EXPECT_EQ(events().second, 0);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // The same inode shows that the file was not replaced.
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    ::close(watch);
}

// A save killed at random moments, again and again, over a file large enough for the kill to
// land while it is written: the file is always the old text or the new one, never a mix, and the
// next save leaves no temporary file behind.
TEST(SaveSettingsFile, KilledSaveLeavesTheOldOrTheNewFileWhole) {
    TempDir dir;
    const auto path = dir.path() / "Talvanir Quorvel.ini";
    // 512 KiB of filler in another section makes each write long enough for the kill to land while
    // the file is being written.
    writeFile(path, "[Other]\n" + std::string(512 * 1024, ';') + "\n");
    const RegionalSettings german = RegionalSettings::german();
    // first and second are the only two texts that any later save in this test can produce, filler
    // included.
    ASSERT_TRUE(saveSettingsFile(path, defaults(), german).ok());
    const std::string first = readFile(path);
    ASSERT_TRUE(saveSettingsFile(path, changed(), german).ok());
    const std::string second = readFile(path);

    std::mt19937 random(3);
    // The kill comes 0 to 20 ms after the fork.
    std::uniform_int_distribution<int> delayMicroseconds(0, 20000);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child saves in an endless loop, alternating between the two value sets, until
            // SIGKILL stops it; that signal cannot be caught, so no cleanup runs in the child.
            for (int i = 0;; ++i)
                (void)saveSettingsFile(path, i % 2 ? changed() : defaults(), german);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        const std::string now = readFile(path);
        EXPECT_TRUE(now == first || now == second) << "neither the old nor the new file";
        // Saving the other text gives a known file for the next round, and after that save only
        // the settings file may remain in the folder.
        ASSERT_TRUE(saveSettingsFile(path, now == first ? changed() : defaults(), german).ok());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
            << "a temporary file stayed";
    }
}

}  // namespace
}  // namespace settings
