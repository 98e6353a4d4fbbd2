// The built program as a child process (offscreen, in temporary folders, with its clock calls
// recorded instead of made): a second start ends at once and silently, and SIGTERM ends a
// running one in order, with its settings saved.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "desktop/instancelock.h"

class ProgramTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
    QTemporaryDir m_log;

    QString iniPath() const { return m_config.filePath(QStringLiteral("Talvanir Quorvel.ini")); }

    void prepare(QProcess& program) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", m_config.path());
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.insert("LC_ALL", "C");
        env.insert("LD_PRELOAD", TALVANIR_CLOCKRECORDER);
        env.insert("CLOCKRECORDER_LOG", m_log.filePath("clock.log"));
        program.setProcessEnvironment(env);
        program.setProgram(TALVANIR_PROGRAM);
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
        QCOMPARE(running.acquire(m_runtime.path().toStdString()),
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
