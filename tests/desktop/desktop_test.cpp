// The desktop glue: the single-instance lock and the shutdown signals.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <memory>

#include "desktop/instancelock.h"
#include "desktop/shutdownsignals.h"

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void secondInstanceFindsTheLockHeld() {
        QTemporaryDir runtime;
        auto first = std::make_unique<desktop::InstanceLock>();
        QCOMPARE(first->acquire(runtime.path().toStdString()),
                 desktop::InstanceLock::State::Acquired);
        QCOMPARE(QString::fromStdString(first->path()), runtime.filePath("TTalvanirQuorvel.lock"));
        struct stat st {};
        QCOMPARE(::stat(first->path().c_str(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);

        desktop::InstanceLock second;
        QCOMPARE(second.acquire(runtime.path().toStdString()),
                 desktop::InstanceLock::State::HeldByAnother);
        first.reset();  // the instance ends
        desktop::InstanceLock third;
        QCOMPARE(third.acquire(runtime.path().toStdString()),
                 desktop::InstanceLock::State::Acquired);
    }

    void unsafeRuntimeFolderFallsBackToAPrivateOne() {
        QTemporaryDir runtime;
        QTemporaryDir base;
        QVERIFY(::chmod(runtime.path().toUtf8().constData(), 0777) == 0);
        desktop::InstanceLock lock;
        QCOMPARE(lock.acquire(runtime.path().toStdString(), base.path().toStdString()),
                 desktop::InstanceLock::State::Acquired);
        const QString privateFolder = base.filePath("talvanir-" + QString::number(::geteuid()));
        QCOMPARE(QString::fromStdString(lock.path()), privateFolder + "/TTalvanirQuorvel.lock");
        struct stat st {};
        QCOMPARE(::stat(privateFolder.toUtf8().constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);

        desktop::InstanceLock unset;
        QCOMPARE(unset.acquire("", base.path().toStdString()),
                 desktop::InstanceLock::State::HeldByAnother);
    }

    void plantedLockFilesAreRefused() {
        QTemporaryDir runtime;
        QTemporaryDir base;
        const QByteArray target = runtime.filePath("elsewhere").toUtf8();
        const QByteArray lockFile = runtime.filePath("TTalvanirQuorvel.lock").toUtf8();
        QVERIFY(::symlink(target.constData(), lockFile.constData()) == 0);
        desktop::InstanceLock viaLink;
        QCOMPARE(viaLink.acquire(runtime.path().toStdString()),
                 desktop::InstanceLock::State::Unavailable);
        QVERIFY(!QFile::exists(runtime.filePath("elsewhere")));

        // A private folder that another user made is not ours.
        const QByteArray foreign =
            base.filePath("talvanir-" + QString::number(::geteuid())).toUtf8();
        QVERIFY(::mkdir(foreign.constData(), 0700) == 0);
        if (::geteuid() == 0) {
            QVERIFY(::chown(foreign.constData(), 65534, 65534) == 0);
        } else {
            QVERIFY(::chmod(foreign.constData(), 0777) == 0);
        }
        desktop::InstanceLock inForeignFolder;
        QCOMPARE(inForeignFolder.acquire("", base.path().toStdString()),
                 desktop::InstanceLock::State::Unavailable);
    }

    void shutdownSignalsArriveOnTheEventLoop() {
        QVERIFY(desktop::installShutdownSignalHandlers());
        // A signal before the notifier exists waits in the pipe.
        ::raise(SIGHUP);
        desktop::ShutdownSignalNotifier notifier;
        QSignalSpy received(&notifier, &desktop::ShutdownSignalNotifier::received);
        QTRY_COMPARE(received.count(), 1);
        ::raise(SIGTERM);
        ::raise(SIGINT);
        QTRY_COMPARE(received.count(), 3);
        QCOMPARE(received.at(0).at(0).toInt(), SIGHUP);
        QCOMPARE(received.at(1).at(0).toInt(), SIGTERM);
        QCOMPARE(received.at(2).at(0).toInt(), SIGINT);
    }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
