// TimedatedClock against a stand-in timedated (mocktimedated) on a private dbus-daemon that
// DBUS_SYSTEM_BUS_ADDRESS points at. The real LinuxClock is refused twice over: the process
// lacks CAP_SYS_TIME, and the clock-recording preload answers clock_settime with EPERM after
// recording it. So the request goes over the bus, and the machine's clock is never touched.
// The stand-in can hold its answer as timedated does while polkit asks the user: the request
// forms must leave the event loop running meanwhile.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/timedatedclock.h"
#include "support/capabilities.h"
#include "support/fakeclock.h"
#include "sync/linuxclock.h"

namespace {

using namespace std::chrono_literals;
using timesync::DateFields;
using timesync::Interaction;
using timesync::SetClockResult;
using timesync::SetClockStatus;

constexpr char kChildMark[] = "TALVANIR_TIMEDATED_TEST_CHILD";
const QString kTimedateName = QStringLiteral("org.freedesktop.timedate1");

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string clockLog() { return readFile(std::getenv("CLOCKRECORDER_LOG")); }

// The clock-recording library announces itself with "loaded <pid>".
bool recorderLoaded() {
    return clockLog().find("loaded " + std::to_string(getpid()) + "\n") != std::string::npos;
}

// The private bus: a unix socket in a temporary folder, no service folders (so nothing can be
// activated), every connection allowed to own, send and receive.
constexpr char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

// A program started for a test and stopped by its pid when the test ends, however it ends; it is
// killed as well should this process die first.
class ChildProgram {
public:
    ~ChildProgram() { stop(); }

    // Starts the program without the preload and returns its first line of output, empty when
    // it wrote none within five seconds.
    QString start(const QString& program, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LD_PRELOAD"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start(program, args);
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(5000)) return {};
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    void stop() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();  // SIGTERM to its pid
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
};

timesync::SetClockResult setThroughLinuxClock(const DateFields& fields) {
    desktop::TimedatedClock clock(std::make_unique<timesync::LinuxClock>());
    return clock.setLocalTime(fields);
}

// Runs the event loop until `done` holds or the limit has passed; whether it holds.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void runFor(std::chrono::milliseconds time) {
    (void)runUntil([] { return false; }, time);
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class TimedatedClockOnPrivateBus : public testing::Test {
protected:
    // One private bus for the suite. Its socket lies in a short private folder under /tmp: a
    // socket's path may not be longer than 107 bytes.
    static void SetUpTestSuite() {
        g_sDir = new QTemporaryDir(QStringLiteral("/tmp/talvanir-bus-XXXXXX"));
        const QString config = g_sDir->filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(QString::fromLatin1(kBusConfig).arg(g_sDir->filePath("bus")).toUtf8());
        file.close();
        g_sDaemon = new ChildProgram;
        g_sAddress =
            g_sDaemon->start(QStringLiteral("dbus-daemon"),
                             {QStringLiteral("--config-file=") + config,
                              QStringLiteral("--print-address"), QStringLiteral("--nofork"),
                              QStringLiteral("--nopidfile"), QStringLiteral("--nosyslog")});
        if (!g_sAddress.isEmpty()) setenv("DBUS_SYSTEM_BUS_ADDRESS", qPrintable(g_sAddress), 1);
    }

    static void TearDownTestSuite() {
        delete g_sDaemon;
        delete g_sDir;
    }

    // Nothing is set unless the clock is out of reach and the system bus is the private one.
    void SetUp() override {
        ASSERT_FALSE(testsupport::maySetClock())
            << "refusing to run with CAP_SYS_TIME; use setpriv --bounding-set=-sys_time "
               "--inh-caps=-sys_time --";
        ASSERT_TRUE(recorderLoaded()) << "the clock-recording library is not loaded";
        ASSERT_FALSE(g_sAddress.isEmpty()) << "the private dbus-daemon did not start";
        const QString systemId = busId(QDBusConnection::systemBus());
        const QString privateId =
            busId(QDBusConnection::connectToBus(g_sAddress, QStringLiteral("private-bus-check")));
        QDBusConnection::disconnectFromBus(QStringLiteral("private-bus-check"));
        ASSERT_FALSE(privateId.isEmpty()) << "cannot reach the private bus";
        ASSERT_EQ(systemId, privateId) << "the system bus is not the private one";
    }

    // The daemon's own id, the same over every connection to it; empty when it does not answer.
    static QString busId(const QDBusConnection& bus) {
        if (!bus.isConnected()) return {};
        const QDBusReply<QString> id = bus.interface()->call(QStringLiteral("GetId"));
        return id.isValid() ? id.value() : QString();
    }

    // Starts the stand-in timedated with the given arguments; false when it did not come up.
    bool startMock(const QStringList& args) {
        return m_mock.start(QStringLiteral(MOCK_TIMEDATED_PATH), args) == QStringLiteral("ready");
    }

    // Stops it and waits until the bus has let go of its name, for the next one to take it.
    void stopMock() {
        m_mock.stop();
        for (int i = 0; i < 500 && timedatedOnBus(); ++i) QThread::msleep(10);
    }

    static bool timedatedOnBus() {
        return QDBusConnection::systemBus().interface()->isServiceRegistered(kTimedateName);
    }

    QTemporaryDir m_work;
    ChildProgram m_mock;

    static inline QTemporaryDir* g_sDir = nullptr;
    static inline ChildProgram* g_sDaemon = nullptr;
    static inline QString g_sAddress;
};

TEST_F(TimedatedClockOnPrivateBus, RefusedSettingAsksTimedatedForTheUtcMicros) {
    const std::string record = m_work.filePath(QStringLiteral("settime.txt")).toStdString();
    ASSERT_TRUE(startMock({QStringLiteral("--record"), QString::fromStdString(record)}));
    struct Case {
        const char* name;
        DateFields fields;
        std::int64_t usecUtc;
    };
    const Case cases[] = {
        {"summer time, UTC+2", {2024, 7, 1, 14, 30, 15, 250}, 1719837015250000},
        {"standard time, UTC+1", {2024, 1, 15, 8, 0, 0, 0}, 1705302000000000},
    };
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const timesync::SetClockResult result = setThroughLinuxClock(c.fields);
        EXPECT_EQ(result.status, SetClockStatus::Ok);
        EXPECT_EQ(result.detail, "");
        // The program's own clock_settime came first, with the same instant, and was refused.
        const std::string ownTry = "clock_settime 0 " + std::to_string(c.usecUtc / 1000000) + " " +
                                   std::to_string(c.usecUtc % 1000000 * 1000) + "\n";
        EXPECT_NE(clockLog().find(ownTry), std::string::npos) << clockLog();
        expected += "SetTime " + std::to_string(c.usecUtc) +
                    " relative=0 interactive=1 allow-interactive=1\n";
    }
    EXPECT_EQ(readFile(record), expected);
}

TEST_F(TimedatedClockOnPrivateBus, TimedatedErrorsGiveTheirStatus) {
    const struct {
        const char* error;
        SetClockStatus status;
    } cases[] = {
        {"org.freedesktop.timedate1.AutomaticTimeSyncEnabled", SetClockStatus::AutomaticSyncActive},
        {"org.freedesktop.DBus.Error.AccessDenied", SetClockStatus::NoPermission},
        {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
         SetClockStatus::NoPermission},
        {"org.freedesktop.PolicyKit1.Error.NotAuthorized", SetClockStatus::NoPermission},
        {"org.freedesktop.PolicyKit1.Error.Cancelled", SetClockStatus::NoPermission},
        {"org.freedesktop.DBus.Error.Failed", SetClockStatus::Failed},
        {"org.freedesktop.timedate1.SomethingElse", SetClockStatus::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ASSERT_TRUE(startMock({QStringLiteral("--error"), QString::fromLatin1(c.error)}));
        const timesync::SetClockResult result = setThroughLinuxClock({2024, 7, 1, 14, 30, 15, 0});
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.detail.find(c.error), std::string::npos) << result.detail;
        EXPECT_NE(result.detail.find("refused by the stand-in"), std::string::npos)
            << result.detail;
        stopMock();
    }
}

TEST_F(TimedatedClockOnPrivateBus, NoTimedatedOnTheBusGivesNoPermission) {
    ASSERT_FALSE(timedatedOnBus());
    const timesync::SetClockResult result = setThroughLinuxClock({2024, 7, 1, 14, 30, 15, 0});
    EXPECT_EQ(result.status, SetClockStatus::NoPermission);
    EXPECT_NE(result.detail.find("ServiceUnknown"), std::string::npos) << result.detail;
}

TEST_F(TimedatedClockOnPrivateBus, InnerAnswerOtherThanNoPermissionIsFinal) {
    const std::string record = m_work.filePath(QStringLiteral("settime.txt")).toStdString();
    ASSERT_TRUE(startMock({QStringLiteral("--record"), QString::fromStdString(record)}));
    for (const SetClockStatus status :
         {SetClockStatus::Ok, SetClockStatus::AutomaticSyncActive, SetClockStatus::Failed}) {
        SCOPED_TRACE(static_cast<int>(status));
        auto fake = std::make_unique<testsupport::FakeClock>();
        fake->answer = {status, status == SetClockStatus::Ok ? "" : "inner detail"};
        testsupport::FakeClock& inner = *fake;
        desktop::TimedatedClock clock(std::move(fake));
        const timesync::SetClockResult result = clock.setLocalTime({2024, 7, 1, 14, 30, 15, 0});
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(result.detail, inner.answer.detail);
        EXPECT_EQ(inner.settings.size(), 1u);
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(record)));
}

// timedated holds its answer, as while polkit asks the user: the request returns at once, the
// event loop goes on, and the answer arrives when it is given.
TEST_F(TimedatedClockOnPrivateBus, HeldAnswerLeavesTheEventLoopRunning) {
    const std::string record = m_work.filePath(QStringLiteral("settime.txt")).toStdString();
    const QString release = m_work.filePath(QStringLiteral("release"));
    ASSERT_TRUE(startMock({QStringLiteral("--record"), QString::fromStdString(record),
                           QStringLiteral("--hold-until"), release}));
    desktop::TimedatedClock clock(std::make_unique<timesync::LinuxClock>());
    std::optional<SetClockResult> answer;
    clock.requestSetLocalTime({2024, 7, 1, 14, 30, 15, 250}, Interaction::Allowed,
                              [&answer](const SetClockResult& r) { answer = r; });
    EXPECT_FALSE(answer.has_value());

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    ASSERT_TRUE(runUntil([&record] { return lineCount(readFile(record)) == 1; }));
    runFor(200ms);
    EXPECT_GE(ticks, 5);
    EXPECT_FALSE(answer.has_value());

    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(runUntil([&answer] { return answer.has_value(); }));
    EXPECT_EQ(answer->status, SetClockStatus::Ok);
    EXPECT_EQ(readFile(record),
              "SetTime 1719837015250000 relative=0 interactive=1 "
              "allow-interactive=1\n");
}

// Only a synchronisation the user started may have polkit ask: the interaction goes with the
// request, in SetTime's argument and in the message's flag.
TEST_F(TimedatedClockOnPrivateBus, RequestsAskWithTheirInteraction) {
    const std::string record = m_work.filePath(QStringLiteral("settime.txt")).toStdString();
    ASSERT_TRUE(startMock({QStringLiteral("--record"), QString::fromStdString(record)}));
    desktop::TimedatedClock clock(std::make_unique<timesync::LinuxClock>());
    for (const Interaction interaction : {Interaction::None, Interaction::Allowed}) {
        std::optional<SetClockResult> answer;
        clock.requestSetTime(timesync::fromUnixMicros(1719837015000000), interaction,
                             [&answer](const SetClockResult& r) { answer = r; });
        ASSERT_TRUE(runUntil([&answer] { return answer.has_value(); }));
        EXPECT_EQ(answer->status, SetClockStatus::Ok);
    }
    EXPECT_EQ(readFile(record),
              "SetTime 1719837015000000 relative=0 interactive=0 allow-interactive=0\n"
              "SetTime 1719837015000000 relative=0 interactive=1 allow-interactive=1\n");
}

// An answer held past the request's limit ends it as failed; an answer that comes after the
// clock has gone reaches nobody.
TEST_F(TimedatedClockOnPrivateBus, HeldAnswerEndsAtTheLimitAndNeverReachesAGoneClock) {
    const std::string record = m_work.filePath(QStringLiteral("settime.txt")).toStdString();
    const QString release = m_work.filePath(QStringLiteral("release"));
    ASSERT_TRUE(startMock({QStringLiteral("--record"), QString::fromStdString(record),
                           QStringLiteral("--hold-until"), release}));
    const desktop::TimedatedLimits shortLimits{.interactive = 300ms, .quiet = 300ms};
    desktop::TimedatedClock clock(std::make_unique<timesync::LinuxClock>(), shortLimits);
    std::optional<SetClockResult> late;
    clock.requestSetLocalTime({2024, 7, 1, 14, 30, 15, 0}, Interaction::None,
                              [&late](const SetClockResult& r) { late = r; });
    ASSERT_TRUE(runUntil([&late] { return late.has_value(); }));
    EXPECT_EQ(late->status, SetClockStatus::Failed);
    EXPECT_NE(late->detail.find("NoReply"), std::string::npos) << late->detail;

    auto gone = std::make_unique<desktop::TimedatedClock>(std::make_unique<timesync::LinuxClock>());
    bool reached = false;
    gone->requestSetLocalTime({2024, 7, 1, 14, 30, 15, 0}, Interaction::Allowed,
                              [&reached](const SetClockResult&) { reached = true; });
    ASSERT_TRUE(runUntil([&record] { return lineCount(readFile(record)) == 2; }));
    gone.reset();
    QFile(release).open(QIODevice::WriteOnly);
    runFor(300ms);
    EXPECT_FALSE(reached);
}

// The system bus connection is made once per process, so the case without any bus runs in a
// fresh one (a death test that re-executes this binary).
TEST(TimedatedClockWithoutSystemBus, GivesNoPermission) {
    ASSERT_FALSE(testsupport::maySetClock()) << "refusing to run with CAP_SYS_TIME";
    ASSERT_TRUE(recorderLoaded()) << "the clock-recording library is not loaded";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTemporaryDir empty;
            setenv(
                "DBUS_SYSTEM_BUS_ADDRESS",
                qPrintable(QStringLiteral("unix:path=") + empty.filePath(QStringLiteral("none"))),
                1);
            // Without a bus a request is over before it began: its answer comes at once.
            desktop::TimedatedClock clock(std::make_unique<timesync::LinuxClock>());
            int requested = -1;
            clock.requestSetLocalTime(
                {2024, 7, 1, 14, 30, 15, 0}, Interaction::None,
                [&requested](const SetClockResult& r) { requested = static_cast<int>(r.status); });
            const int waited =
                static_cast<int>(setThroughLinuxClock({2024, 7, 1, 14, 30, 15, 0}).status);
            _exit(waited * 10 + requested);
        },
        testing::ExitedWithCode(static_cast<int>(SetClockStatus::NoPermission) * 11), "");
}

// Runs the tests in a child with the clock-recording library preloaded, in a fixed zone, and
// removes its record afterwards. The child dies with this process.
int runUnderRecorder(char** argv) {
    char dir[] = "/tmp/talvanir-timedated-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string log = std::string(dir) + "/clock.log";
    setenv("LD_PRELOAD", CLOCKRECORDER_PATH, 1);
    // In a build with AddressSanitizer its runtime would have to come first; the recorder, which
    // replaces nothing the runtime watches, may come before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    setenv("CLOCKRECORDER_LOG", log.c_str(), 1);
    setenv("CLOCKRECORDER_RESULT", "eperm", 1);
    setenv("TZ", "Europe/Berlin", 1);
    setenv(kChildMark, "1", 1);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execv("/proc/self/exe", argv);
        std::perror("execv");
        _exit(127);
    }
    int status = 1;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    unlink(log.c_str());
    rmdir(dir);
    return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv(kChildMark) == nullptr) return runUnderRecorder(argv);
    QCoreApplication app(argc, argv);  // QtDBus runs its connections from the application
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
