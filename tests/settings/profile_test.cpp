// The profile format: lookups and edits on text by the Windows rules, the integer rule, and the
// file on disk (atomic replacement, permissions, refused and failing writes).
#include "settings/profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>

#include "settings/tempdir.h"

namespace settings {
namespace {

using settingstest::readFile;
using settingstest::TempDir;
using settingstest::writeFile;

// expected is nullopt where the key is not found, unlike an empty value, which gives "".
struct LookupCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

// Section and key names match without regard to capitals; blanks around them and around the value
// go; one pair of like quotes is stripped, an unmatched one kept; only the first section of a name
// is searched, so Port in the second [Setup] is not found; the value ends at a NUL.
TEST(ProfileTextLookup, FollowsTheProfileRules) {
    // 3000 umlauts are 6000 bytes in UTF-8; the limit of 2047 characters keeps 4094 bytes, so it
    // counts characters, and quotes are stripped before it applies.
    const std::string longUmlauts = [] {
        std::string s;
        for (int i = 0; i < 3000; ++i) s += "ä";
        return s;
    }();
    const LookupCase cases[] = {
        {"plain", "[Setup]\nServer=abc\n", "Setup", "Server", "abc"},
        {"other capitals", "[SETUP]\nserver=abc\n", "Setup", "Server", "abc"},
        {"blanks around name and value", "[ Setup ]\n  Server \t=  a b \t\n", "Setup", "Server",
         "a b"},
        {"double quotes", "[Setup]\nServer=\" a \"\n", "Setup", "Server", " a "},
        {"single quotes", "[Setup]\nServer='x'\n", "Setup", "Server", "x"},
        {"unmatched quotes kept", "[Setup]\nServer=\"x'\n", "Setup", "Server", "\"x'"},
        {"lone quote kept", "[Setup]\nServer=\"\n", "Setup", "Server", "\""},
        {"empty value", "[Setup]\nServer=\n", "Setup", "Server", ""},
        {"CRLF lines", "[Setup]\r\nPort=37\r\n", "Setup", "Port", "37"},
        {"byte order mark", "\xEF\xBB\xBF[Setup]\nPort=37\n", "Setup", "Port", "37"},
        {"umlauts", "[Setup]\nServer=zeit.müller.de\n", "Setup", "Server", "zeit.müller.de"},
        {"first of duplicate keys", "[Setup]\nPort=1\nPort=2\n", "Setup", "Port", "1"},
        {"first of duplicate sections", "[Setup]\nA=1\n[Setup]\nPort=2\n", "Setup", "Port",
         std::nullopt},
        {"key in another section", "[Other]\nPort=1\n[Setup]\n", "Setup", "Port", std::nullopt},
        {"key before any section", "Port=1\n[Setup]\n", "Setup", "Port", std::nullopt},
        {"line without =", "[Setup]\nPort\n", "Setup", "Port", std::nullopt},
        {"commented out", "[Setup]\n;Port=1\n", "Setup", "Port", std::nullopt},
        {"no section line", "Port=1\n", "Setup", "Port", std::nullopt},
        {"cut at NUL", std::string("[Setup]\nServer=ab\0cd\n", 20), "Setup", "Server", "ab"},
        {"at most 2047 characters", "[Setup]\nServer=" + longUmlauts + "\n", "Setup", "Server",
         longUmlauts.substr(0, 2047 * 2)},
        {"quotes removed before the limit", "[Setup]\nServer=\"" + longUmlauts + "\"\n", "Setup",
         "Server", longUmlauts.substr(0, 2047 * 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProfileText(c.content).value(c.section, c.key), c.expected);
    }
}

// Each case writes key and value into section Setup; after is the whole expected text.
struct EditCase {
    const char* name;
    std::string before;
    const char* key;
    const char* value;
    std::string after;
};

// A replaced line keeps the file's capitals but loses its blanks; a new key follows the last
// non-blank line of its section, before the blank line and the next section; a missing section is
// appended after a blank line; added lines and a missing final break use the file's own break, LF
// or CRLF; other lines are kept byte for byte.
TEST(ProfileTextEdit, ChangesOnlyTheWrittenKey) {
    const EditCase cases[] = {
        {"empty text", "", "Server", "x", "[Setup]\nServer=x\n"},
        {"replaced in place, capitals of the file kept", "[SETUP]\n  server = old \nPort=37\n",
         "Server", "new", "[SETUP]\nserver=new\nPort=37\n"},
        {"new key at the end of its section", "; top\n[Setup]\nA=1\n;note\n\n[Other]\nB=2\n", "C",
         "3", "; top\n[Setup]\nA=1\n;note\nC=3\n\n[Other]\nB=2\n"},
        {"new key in an empty section", "[Setup]\n[Other]\n", "C", "3", "[Setup]\nC=3\n[Other]\n"},
        {"missing section at the end", "[Other]\nB=2\n", "C", "3",
         "[Other]\nB=2\n\n[Setup]\nC=3\n"},
        {"missing section, no final line break", "[Other]\nB=2", "C", "3",
         "[Other]\nB=2\n\n[Setup]\nC=3\n"},
        {"new key last, no final line break", "[Setup]\r\nA=1", "B", "2",
         "[Setup]\r\nA=1\r\nB=2\r\n"},
        {"CRLF file stays CRLF", "[Setup]\r\nA=1\r\n", "B", "2", "[Setup]\r\nA=1\r\nB=2\r\n"},
        {"line breaks in a value become blanks", "", "Server", "a\nb\rc",
         "[Setup]\nServer=a b c\n"},
        {"garbage lines kept byte for byte", std::string("\x01\xff\0[x\n[Setup]\nA=1\n", 18), "A",
         "2", std::string("\x01\xff\0[x\n[Setup]\nA=2\n", 18)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileText text(c.before);
        text.set("Setup", c.key, c.value);
        EXPECT_EQ(text.text(), c.after);
    }
}

// With no edits the text comes back exactly, missing final breaks and mixed endings included.
TEST(ProfileTextEdit, UntouchedTextComesBackUnchanged) {
    for (const std::string content : {"", "\n", "a", "a\n\n", "x\r\ny", "[S]\nk=v\r\n\n"}) {
        EXPECT_EQ(ProfileText(content).text(), content);
    }
}

// Decimal with one optional sign must fit in 32 bits; 0x, 0X or $ starts hexadecimal, read as a
// 32-bit pattern, so $FFFFFFFF is -1 and 0x80000000 is INT_MIN, while a value above 32 bits fails.
// A sign with hex, doubled signs, blanks and trailing text fail too.
TEST(ProfileInteger, ReadsDecimalAndHexadecimal) {
    const struct {
        const char* text;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {"12", 12},
        {"-12", -12},
        {"+7", 7},
        {"007", 7},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$4", 4},
        {"0x3", 3},
        {"$FFFFFFFF", -1},
        {"0x80000000", INT_MIN},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"0x100000000", std::nullopt},
        {"", std::nullopt},
        {"yes", std::nullopt},
        {"1.5", std::nullopt},
        {"12abc", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"- 5", std::nullopt},
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"0x-5", std::nullopt},
        {"-$5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseProfileInteger(c.text), c.expected);
    }
}

// A missing file gives each default, and reading creates no folder.
TEST(ProfileFileRead, MissingFileGivesDefaultsAndCreatesNothing) {
    TempDir dir;
    const auto path = dir.path() / "sub" / "x.ini";
    ProfileFile file(path);
    EXPECT_EQ(file.readString("Setup", "Server", "d"), "d");
    EXPECT_EQ(file.readInteger("Setup", "Synchart", 1), 1);
    EXPECT_TRUE(file.readBool("Setup", "Minimiert", true));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "sub"));
}

// Any integer the parser accepts counts: non-zero is true, 0 and 0x0 false; 'yes' and an empty
// value give the default.
TEST(ProfileFileRead, BooleanIsAnyNonZeroInteger) {
    TempDir dir;
    const auto path = dir.path() / "x.ini";
    writeFile(path, "[Setup]\na=2\nb=-1\nc=0\nd=yes\ne=\nf=0x0\n");
    ProfileFile file(path);
    EXPECT_TRUE(file.readBool("Setup", "a", false));
    EXPECT_TRUE(file.readBool("Setup", "b", false));
    EXPECT_FALSE(file.readBool("Setup", "c", true));
    EXPECT_TRUE(file.readBool("Setup", "d", true));
    EXPECT_FALSE(file.readBool("Setup", "d", false));
    EXPECT_TRUE(file.readBool("Setup", "e", true));
    EXPECT_FALSE(file.readBool("Setup", "f", true));
}

// One key set through a fresh file object and flushed.
WriteResult writeOne(const std::filesystem::path& path, const char* key, const char* value) {
    // A fresh object for each call; the flush result is returned for the caller to test.
    ProfileFile file(path);
    file.setString("Setup", key, value);
    return file.flush();
}

// Counts the entries of a folder, to show that no temporary file remains.
std::size_t entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// Edits wait in memory until flush(); the new section follows a blank line, a bool is written as
// 1, and mode 0640 survives the replacement.
TEST(ProfileFileWrite, ReplacesTheFileKeepingItsPermissionsAndNoTemporary) {
    TempDir dir;
    const auto path = dir.path() / "x.ini";
    writeFile(path, "[Other]\nkeep=1\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // A reader that opened the file before keeps seeing the old content: the file is replaced,
    // never rewritten in place.
    const int reader = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);

    ProfileFile file(path);
    file.setString("Setup", "Server", "a");
    file.setInteger("Setup", "Synchart", -3);
    file.setBool("Setup", "UTC", true);
    EXPECT_EQ(readFile(path), "[Other]\nkeep=1\n") << "an edit reached the file before flush()";
    EXPECT_TRUE(file.flush().ok());

    EXPECT_EQ(readFile(path), "[Other]\nkeep=1\n\n[Setup]\nServer=a\nSynchart=-3\nUTC=1\n");
    char seen[64] = {};
    // 15 bytes are the whole old content; reading at most 63 into the zeroed buffer keeps it
    // terminated.
    EXPECT_EQ(::pread(reader, seen, sizeof seen - 1, 0), 15);
    EXPECT_STREQ(seen, "[Other]\nkeep=1\n");
    ::close(reader);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // Only x.ini remains, no temporary beside it.
    EXPECT_EQ(entries(dir.path()), 1u);
}

// The link stays a link, whether the file it names exists or not, and whether it is relative.
TEST(ProfileFileWrite, FollowsASymbolicLink) {
    const struct {
        const char* name;
        std::optional<std::string> before;  // the named file's content; nullopt: it is missing
        bool relative;
    } cases[] = {
        {"to a file", "[Setup]\nA=1\n", false},
        {"to a missing file", std::nullopt, false},
        {"relative, to a missing file", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::create_directory(dir.path() / "real");
        const auto real = dir.path() / "real" / "x.ini";
        const auto link = dir.path() / "link.ini";
        if (c.before) writeFile(real, *c.before);
        // A relative target is taken from the link's folder, here real/x.ini inside dir.
        std::filesystem::create_symlink(c.relative ? "real/x.ini" : real, link);
        EXPECT_TRUE(writeOne(link, "A", "2").ok());
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        // The target receives the text and keeps one entry in its folder, while the link stays a
        // link.
        EXPECT_EQ(readFile(real), "[Setup]\nA=2\n");
        EXPECT_EQ(entries(dir.path() / "real"), 1u);
    }
    TempDir dir;
    std::filesystem::create_symlink("b.ini", dir.path() / "a.ini");
    std::filesystem::create_symlink("a.ini", dir.path() / "b.ini");
    // a.ini and b.ini name each other, so no file can be reached; the failed WriteResult tests
    // false and a.ini stays a link.
    EXPECT_FALSE(writeOne(dir.path() / "a.ini", "A", "1")) << "a loop of links";
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "a.ini"));
}

TEST(ProfileFileWrite, UnchangedTextIsNotWritten) {
    TempDir dir;
    const auto path = dir.path() / "x.ini";
    writeFile(path, "[Setup]\r\nA=1\r\n; note\r\n");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    EXPECT_TRUE(writeOne(path, "a", "1").ok());  // the name keeps its capitals in the file
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The same inode shows that nothing was replaced: A=1 set under the name a gives the same
    // text.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(path), "[Setup]\r\nA=1\r\n; note\r\n");
}

// What a write killed between naming its new file and the rename leaves: removed by the next
// write once its process has gone, kept while that process runs.
TEST(ProfileFileWrite, RemovesTemporariesOfProcessesThatNoLongerRun) {
    TempDir dir;
    // The forked child exits and is reaped, so its pid names a process that no longer runs.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    // The parent of the test process runs while the test runs.
    const std::string alive = std::to_string(::getppid());
    const std::string stale = "x.ini." + dead + ".tmp";
    // Kept are a temporary of a running process, one for another file name and one whose middle is
    // not a number; only x.ini.<dead pid>.tmp goes.
    const std::vector<std::string> kept = {"x.ini." + alive + ".tmp", "y.ini." + dead + ".tmp",
                                           "x.ini.abc.tmp"};
    writeFile(dir.path() / stale, "left");
    for (const std::string& name : kept) writeFile(dir.path() / name, "left");
    EXPECT_TRUE(writeOne(dir.path() / "x.ini", "A", "1").ok());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / stale));
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
}

TEST(ProfileFileWrite, RefusedWriteNamesTheFullPathAndLeavesTheFile) {
    TempDir dir;
    // A folder in place of the file: it can be read neither as a file nor replaced.
    const auto folderInTheWay = dir.path() / "x.ini";
    std::filesystem::create_directory(folderInTheWay);
    ProfileFile blocked(folderInTheWay);
    EXPECT_EQ(blocked.readString("Setup", "A", "d"), "d");
    blocked.setString("Setup", "A", "1");
    EXPECT_EQ(blocked.flush().error,
              "In " + folderInTheWay.string() + " kann nicht geschrieben werden");

    // A FIFO in place of the file must not hang the reader.
    const auto fifo = dir.path() / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ProfileFile pipe(fifo);
    // Reading a FIFO returns the default without waiting for a writer, and its flush fails.
    EXPECT_EQ(pipe.readInteger("Setup", "A", 5), 5);
    pipe.setString("Setup", "A", "1");
    EXPECT_FALSE(pipe.flush());

    // A regular file where the folder should be.
    writeFile(dir.path() / "plain", "");
    EXPECT_FALSE(writeOne(dir.path() / "plain" / "x.ini", "A", "1"));

    // A folder that refuses new files, also to root.
    if (std::filesystem::is_directory("/proc/self")) {
        EXPECT_EQ(writeOne("/proc/Talvanir Quorvel.ini", "A", "1").error,
                  "In /proc/Talvanir Quorvel.ini kann nicht geschrieben werden");
    }
}

TEST(ProfileFileWrite, ReadOnlyFolderOrFileIsRefused) {
    // Root ignores the permission bits, so the checks below would not hold.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes past permissions";
    TempDir dir;
    const auto path = dir.path() / "x.ini";
    writeFile(path, "[Setup]\nA=1\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The folder is writable here, yet a read-only file is refused.
    EXPECT_FALSE(writeOne(path, "A", "2"));
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // The file is writable again so that only the read-only folder refuses the second write.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    EXPECT_FALSE(writeOne(path, "A", "2"));
    // Neither refusal changed the content.
    EXPECT_EQ(readFile(path), "[Setup]\nA=1\n");
}

// A disk that fills up in the middle of a write: the file size limit makes write(2) fail with
// EFBIG, which the writer must treat like ENOSPC.
TEST(ProfileFileWrite, FailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const auto path = dir.path() / "x.ini";
    // 3013 bytes, and the new text is just as long, so writing it crosses the limit of 2000 bytes.
    const std::string old = "[Setup]\nA=1\n" + std::string(3000, ';') + "\n";
    writeFile(path, old);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit holds only in the child.
        const rlimit limit{2000, 2000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(writeOne(path, "A", "2").ok() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was not reported";
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(entries(dir.path()), 1u) << "temporary file left behind";
}

}  // namespace
}  // namespace settings
