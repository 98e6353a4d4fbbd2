// TimedatedClock against a stand-in timedated (mocktimedated) on a private dbus-daemon that
// DBUS_SYSTEM_BUS_ADDRESS points at. The real LinuxClock is refused twice over: the process
// lacks CAP_SYS_TIME, and the clock-recording preload answers clock_settime with EPERM after
// recording it. So the request goes over the bus, and the machine's clock is never touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "desktop/timedatedclock.h"
#include "support/capabilities.h"
#include "support/fakeclock.h"
#include "sync/linuxclock.h"

namespace {

using timesync::DateFields;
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

class TimedatedClockOnPrivateBus : public testing::Test {
protected:
    // One private bus for the suite.
    static void SetUpTestSuite() {
        g_sDir = new QTemporaryDir;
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
            _exit(static_cast<int>(setThroughLinuxClock({2024, 7, 1, 14, 30, 15, 0}).status));
        },
        testing::ExitedWithCode(static_cast<int>(SetClockStatus::NoPermission)), "");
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
