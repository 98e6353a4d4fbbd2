// The desktop glue: the single-instance lock (its fallback folder included) and the shutdown
// signals.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <memory>
#include <vector>

#include "desktop/instancelock.h"
#include "desktop/shutdownsignals.h"

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    // Three locks on one runtime folder: while the first lives the second finds HeldByAnother, and
    // once the first is destroyed a third acquires. An empty base folder shows that the fallback
    // is not touched while the runtime folder works.
    void secondInstanceFindsTheLockHeld() {
        QTemporaryDir runtime;
        QTemporaryDir base;
        const auto acquire = [&](desktop::InstanceLock& lock) {
            return lock.acquire(runtime.path().toStdString(), base.path().toStdString());
        };
        // Kept in a unique_ptr so that reset() can end the first instance partway through the
        // test.
        auto first = std::make_unique<desktop::InstanceLock>();
        QCOMPARE(acquire(*first), desktop::InstanceLock::State::Acquired);
        QCOMPARE(QString::fromStdString(first->path()), runtime.filePath("TTalvanirQuorvel.lock"));
        struct stat st {};
        QCOMPARE(::stat(first->path().c_str(), &st), 0);
        // The mask keeps only the permission bits, so the file-type bits of st_mode do not enter
        // the comparison.
        QCOMPARE(st.st_mode & 0777, 0600u);

        desktop::InstanceLock second;
        QCOMPARE(acquire(second), desktop::InstanceLock::State::HeldByAnother);
        first.reset();  // the instance ends
        desktop::InstanceLock third;
        QCOMPARE(acquire(third), desktop::InstanceLock::State::Acquired);
        QVERIFY(QDir(base.path()).isEmpty());
    }

    // A world-writable runtime folder (0777) is passed over: the lock goes to talvanir-<euid>
    // under the base folder, which is created with mode 0700.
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

        // The lock that `lock` still holds in the private folder makes an acquire with an empty
        // runtime path report HeldByAnother.
        desktop::InstanceLock unset;
        QCOMPARE(unset.acquire("", base.path().toStdString()),
                 desktop::InstanceLock::State::HeldByAnother);
    }

    // A runtime folder of the user's own that cannot hold the lock passes it on to the private
    // folder, where every later start finds it.
    void runtimeFolderThatCannotHoldTheLockFallsBack_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("a folder in the lock file's place") << "folder";
        QTest::newRow("a symbolic link in the lock file's place") << "link";
        // Root writes past a 0500 mode, so for root this row would not reach the fallback at all.
        if (::geteuid() != 0) QTest::newRow("not writable") << "read-only";  // root writes anyway
    }
    void runtimeFolderThatCannotHoldTheLockFallsBack() {
        QFETCH(QString, obstacle);
        QTemporaryDir runtime;
        QTemporaryDir base;
        // `elsewhere` is the symlink's target. It must still not exist at the end.
        const QByteArray lockFile = runtime.filePath("TTalvanirQuorvel.lock").toUtf8();
        const QByteArray elsewhere = runtime.filePath("elsewhere").toUtf8();
        if (obstacle == "folder") QVERIFY(::mkdir(lockFile.constData(), 0700) == 0);
        if (obstacle == "link")
            QVERIFY(::symlink(elsewhere.constData(), lockFile.constData()) == 0);
        if (obstacle == "read-only")
            QVERIFY(::chmod(runtime.path().toUtf8().constData(), 0500) == 0);

        // Both locks live at once, so the second has to find, through the same fallback, the lock
        // that the first holds.
        desktop::InstanceLock first;
        desktop::InstanceLock second;
        QCOMPARE(first.acquire(runtime.path().toStdString(), base.path().toStdString()),
                 desktop::InstanceLock::State::Acquired);
        QCOMPARE(
            QString::fromStdString(first.path()),
            base.filePath("talvanir-" + QString::number(::geteuid())) + "/TTalvanirQuorvel.lock");
        QCOMPARE(second.acquire(runtime.path().toStdString(), base.path().toStdString()),
                 desktop::InstanceLock::State::HeldByAnother);
        // Opening the lock through the link would have created its target, so its absence shows
        // the link was not followed.
        QVERIFY(!QFile::exists(elsewhere));
        // Gives write permission back so that QTemporaryDir can delete the folder's contents.
        QVERIFY(::chmod(runtime.path().toUtf8().constData(), 0700) == 0);
    }

    // No folder can hold the lock: unavailable, naming the folders tried.
    void foreignPrivateFolderLeavesNoPlace() {
        // The private folder is made unacceptable: as root it is handed to uid 65534, which is not
        // root's, and otherwise its mode is 0777. A folder in the lock file's place blocks the
        // runtime folder, so the result is Unavailable, and foldersTried lists the runtime folder
        // first, then the private one.
        QTemporaryDir runtime;
        QTemporaryDir base;
        const QString foreign = base.filePath("talvanir-" + QString::number(::geteuid()));
        QVERIFY(::mkdir(foreign.toUtf8().constData(), 0700) == 0);
        if (::geteuid() == 0) {
            QVERIFY(::chown(foreign.toUtf8().constData(), 65534, 65534) == 0);
        } else {
            QVERIFY(::chmod(foreign.toUtf8().constData(), 0777) == 0);
        }
        QVERIFY(QDir().mkdir(runtime.filePath("TTalvanirQuorvel.lock")));
        desktop::InstanceLock lock;
        QCOMPARE(lock.acquire(runtime.path().toStdString(), base.path().toStdString()),
                 desktop::InstanceLock::State::Unavailable);
        QCOMPARE(lock.foldersTried(),
                 (std::vector<std::string>{runtime.path().toStdString(), foreign.toStdString()}));
    }

    void shutdownSignalsArriveOnTheEventLoop() {
        // The handlers are process-wide and installed before any notifier exists. Each signal then
        // reaches `received` as its int argument, in the order it was raised.
        QVERIFY(desktop::installShutdownSignalHandlers());
        // A signal before the notifier exists waits in the pipe.
        ::raise(SIGHUP);
        desktop::ShutdownSignalNotifier notifier;
        QSignalSpy received(&notifier, &desktop::ShutdownSignalNotifier::received);
        // QTRY_COMPARE spins the event loop, which is where the notifier reads the waiting SIGHUP
        // and emits `received`.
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
