// The built program as a child process (offscreen, in temporary folders, with its clock calls
// recorded instead of made): a second start ends at once and silently, and SIGTERM ends a
// running one in order, with its settings saved.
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
        // A program built with AddressSanitizer wants its runtime first; the recorder, which
        // replaces nothing the runtime watches, may come before it.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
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
