// The built program as a child process (offscreen, in temporary folders, with its clock calls
// recorded instead of made): the command line is answered without starting, a second start ends
// at once and silently, also when the runtime folder cannot hold the lock, and SIGTERM ends a
// running one in order, with its settings saved.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <QScopeGuard>

#include "desktop/instancelock.h"

class ProgramTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
    QTemporaryDir m_log;
    QTemporaryDir m_tmp;  // TMPDIR, which holds the lock's fallback folder

    QString iniPath() const { return m_config.filePath(QStringLiteral("Talvanir Quorvel.ini")); }

    // `obeyPermissions`: as root, the program runs without the capabilities that write past
    // permissions, so that a read-only folder is one for it too.
    void prepare(QProcess& program, bool obeyPermissions = false) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", m_config.path());
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.insert("TMPDIR", m_tmp.path());
        env.insert("LC_ALL", "C");
        // A program built with AddressSanitizer wants its runtime first; the recorder, which
        // replaces nothing the runtime watches, may come before it.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        env.insert("CLOCKRECORDER_LOG", m_log.filePath("clock.log"));
        if (obeyPermissions && ::geteuid() == 0) {
            // The preload goes to the program alone, not to setpriv before it.
            const QString caps = QStringLiteral("-dac_override,-dac_read_search");
            program.setProgram(QStringLiteral("setpriv"));
            program.setArguments({"--bounding-set=" + caps, "--inh-caps=" + caps, "--", "env",
                                  QStringLiteral("LD_PRELOAD=") + TALVANIR_CLOCKRECORDER,
                                  TALVANIR_PROGRAM});
        } else {
            env.insert("LD_PRELOAD", TALVANIR_CLOCKRECORDER);
            program.setProgram(TALVANIR_PROGRAM);
        }
        program.setProcessEnvironment(env);
    }

    // Whether the process holds an flock, as /proc/locks lists it.
    static bool holdsFlock(qint64 pid) {
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray& line : locks.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 4 && fields[1] == "FLOCK" && fields[4].toLongLong() == pid)
                return true;
        }
        return false;
    }

private slots:
    // Answered at once, without a display, before the instance lock, and nothing is written.
    void commandLineIsAnsweredWithoutStarting_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        const QString usage = QStringLiteral("Usage: talvanir [Qt option]...\n");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "Talvanir 1.10\n"
                                   << "";
        QTest::newRow("-v after a Qt option")
            << QStringList{"-platform", "xcb", "-v"} << 0 << "Talvanir 1.10\n"
            << "";
        QTest::newRow("unknown option")
            << QStringList{"--frobnicate"} << 2 << ""
            << "talvanir: unknown option '--frobnicate'; try 'talvanir --help' for more "
               "information\n";
    }

    void commandLineIsAnsweredWithoutStarting() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, error);
        QProcess program;
        prepare(program);
        QProcessEnvironment env = program.processEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        program.setProcessEnvironment(env);
        program.setArguments(arguments);
        program.start();
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        // The usage text is checked by its first line only.
        if (output.endsWith(QStringLiteral("...\n")))
            QVERIFY2(out.startsWith(output), qPrintable(out));
        else
            QCOMPARE(out, output);
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()), error);
        QVERIFY(!QFile::exists(iniPath()));
        QVERIFY(QDir(m_runtime.path()).isEmpty());  // not even the lock was taken
    }

    // Qt's own options reach Qt: the platform is chosen on the command line alone.
    void qtOptionsKeepWorking() {
        QProcess program;
        prepare(program);
        QProcessEnvironment env = program.processEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        program.setProcessEnvironment(env);
        program.setArguments({"-platform", "offscreen"});
        program.start();
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(holdsFlock(program.processId()), 10000);
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QFile::exists(iniPath()));
        QFile::remove(iniPath());
    }

    void secondStartEndsAtOnceAndSilently() {
        desktop::InstanceLock running;
        QCOMPARE(running.acquire(m_runtime.path().toStdString(), m_tmp.path().toStdString()),
                 desktop::InstanceLock::State::Acquired);
        QProcess second;
        prepare(second);
        second.start();
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardOutput(), QByteArray());
        QCOMPARE(second.readAllStandardError(), QByteArray());
        QVERIFY(!QFile::exists(iniPath()));  // it never got as far as a window
    }

    // The lock moves to the private folder under TMPDIR; a second start still finds it there.
    void unwritableRuntimeFolderStillAllowsOneInstance() {
        QFile::remove(m_runtime.filePath(QStringLiteral("TTalvanirQuorvel.lock")));
        const QByteArray runtime = m_runtime.path().toUtf8();
        QVERIFY(::chmod(runtime.constData(), 0500) == 0);
        const auto writable = qScopeGuard([&] { ::chmod(runtime.constData(), 0700); });
        QProcess first;
        prepare(first, true);
        first.start();
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(holdsFlock(first.processId()), 10000);
        QVERIFY(QFile::exists(
            m_tmp.filePath(QStringLiteral("talvanir-%1/TTalvanirQuorvel.lock").arg(::geteuid()))));

        QProcess second;
        prepare(second, true);
        second.start();
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitCode(), 0);
    }

    void terminationEndsInOrderAndSaves() {
        QFile ini(iniPath());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Setup]\nServer=127.0.0.1\nSynchart=9\n");
        ini.close();

        QProcess program;
        prepare(program);
        program.start();
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(holdsFlock(program.processId()), 10000);
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray saved = ini.readAll();
        QCOMPARE(saved.count('='), 21);
        QVERIFY(saved.contains("Server=127.0.0.1\n"));
        // The hidden schedule dialog made at start corrected the stored mode.
        QVERIFY(saved.contains("Synchart=1\n"));
    }
};

QTEST_MAIN(ProgramTest)
#include "program_test.moc"
