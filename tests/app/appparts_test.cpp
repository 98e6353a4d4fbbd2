// The desktop program's smaller parts: the clock face, the second-aligned tick, the cursor's
// blinking, the single-instance lock and the shutdown signals.
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <memory>

#include "app/analogclock.h"
#include "app/caretblink.h"
#include "app/instancelock.h"
#include "app/secondtimer.h"
#include "app/shutdownsignals.h"
#include "support/fakeclock.h"

using timesync::DateFields;
using timesync::DateTime;

namespace {
DateTime at(int hour, int minute, int second, int millisecond) {
    return DateTime::fromFields(DateFields{2024, 3, 31, hour, minute, second, millisecond});
}
}  // namespace

class AppPartsTest : public QObject {
    Q_OBJECT

private slots:
    void handAngles_data() {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("second");
        QTest::addColumn<double>("hourAngle");
        QTest::addColumn<double>("minuteAngle");
        QTest::addColumn<double>("secondAngle");
        QTest::newRow("midnight") << 0 << 0 << 0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("noon") << 12 << 0 << 0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("three") << 3 << 0 << 0 << 90.0 << 0.0 << 0.0;
        QTest::newRow("half past three pm") << 15 << 30 << 0 << 105.0 << 180.0 << 0.0;
        QTest::newRow("seconds move the hands on") << 9 << 45 << 30 << 292.75 << 273.0 << 180.0;
        QTest::newRow("last second of the day")
            << 23 << 59 << 59 << 359.99166666666 << 359.9 << 354.0;
    }

    void handAngles() {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, second);
        QFETCH(double, hourAngle);
        QFETCH(double, minuteAngle);
        QFETCH(double, secondAngle);
        const app::HandAngles a = app::clockHandAngles(hour, minute, second);
        QCOMPARE_LT(qAbs(a.hour - hourAngle), 1e-6);
        QCOMPARE_LT(qAbs(a.minute - minuteAngle), 1e-6);
        QCOMPARE_LT(qAbs(a.second - secondAngle), 1e-6);
    }

    // The face paints every pixel of its area itself, the window colour around the dial
    // included (nothing beneath it is repainted with it), with the hands where the clock says
    // and the colours it has now.
    void clockFacePaintsItsWholeArea() {
        testsupport::FakeClock clock;
        clock.current = at(3, 0, 0, 0);
        app::AnalogClock face(clock);
        face.resize(105, 89);
        QPalette colours = face.palette();
        colours.setColor(QPalette::Window, QColor(192, 220, 192));
        face.setPalette(colours);
        const auto render = [&face] {
            QImage image(face.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::magenta);
            face.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
            return image;
        };

        const QImage threeOClock = render();
        QCOMPARE(threeOClock.pixelColor(1, 1), QColor(192, 220, 192));
        QCOMPARE(threeOClock.pixelColor(104, 88), QColor(192, 220, 192));
        clock.current = at(3, 0, 30, 0);
        QVERIFY(render() != threeOClock);  // the second hand has moved on

        colours.setColor(QPalette::Window, Qt::white);
        face.setPalette(colours);
        QCOMPARE(render().pixelColor(1, 1), QColor(Qt::white));
    }

    void tickIsArmedJustAfterTheNextWholeSecond_data() {
        QTest::addColumn<int>("millisecond");
        QTest::addColumn<int>("wait");
        QTest::newRow("on the second") << 0 << 1005;
        QTest::newRow("mid-second") << 500 << 505;
        QTest::newRow("just before") << 999 << 6;
    }

    void tickIsArmedJustAfterTheNextWholeSecond() {
        QFETCH(int, millisecond);
        QFETCH(int, wait);
        QCOMPARE(app::msUntilNextTick(at(7, 59, 59, millisecond)), wait);
        QCOMPARE(app::wholeSecondOf(at(7, 59, 59, millisecond)),
                 app::wholeSecondOf(at(7, 59, 59, 0)));
        QCOMPARE(app::wholeSecondOf(at(8, 0, 0, 0)) - app::wholeSecondOf(at(7, 59, 59, 999)), 1);
    }

    // The timer ticks once per second of the clock: waking again within the same second (the
    // clock was set back a little, or the timer came early) gives no second tick.
    void oneTickPerSecondOfTheClock() {
        testsupport::FakeClock clock;
        clock.current = at(8, 0, 0, 990);  // the timer comes 15 ms later, and again and again
        app::SecondTimer timer(clock, QStringLiteral("T"));
        QSignalSpy ticks(&timer, &app::SecondTimer::tick);
        timer.start();
        QTRY_COMPARE(ticks.count(), 1);
        QTest::qWait(100);
        QCOMPARE(ticks.count(), 1);
        clock.current = at(8, 0, 1, 990);
        QTRY_COMPARE(ticks.count(), 2);
        // A clock set back by an hour is a new second: it ticks at once, no burst follows.
        clock.current = at(7, 0, 1, 990);
        QTRY_COMPARE(ticks.count(), 3);
        QTest::qWait(100);
        QCOMPARE(ticks.count(), 3);
    }

    // The cursor stops blinking after the idle time and blinks again with the next key or click;
    // at the end the desktop's own flash time is back.
    void cursorStopsBlinkingWhenIdle() {
        QStyleHints* hints = QGuiApplication::styleHints();
        const int desktop = hints->cursorFlashTime();
        QVERIFY(desktop > 0);
        QLineEdit entry;
        entry.show();
        {
            app::CaretBlinkLimit limit(50);
            QCOMPARE(hints->cursorFlashTime(), desktop);
            QTRY_COMPARE(hints->cursorFlashTime(), 0);
            QTest::keyClick(&entry, Qt::Key_A);
            QCOMPARE(hints->cursorFlashTime(), desktop);
            QTRY_COMPARE(hints->cursorFlashTime(), 0);
            QTest::mouseClick(&entry, Qt::LeftButton);
            QCOMPARE(hints->cursorFlashTime(), desktop);
            QTRY_COMPARE(hints->cursorFlashTime(), 0);
        }
        QCOMPARE(hints->cursorFlashTime(), desktop);
    }

    void secondInstanceFindsTheLockHeld() {
        QTemporaryDir runtime;
        auto first = std::make_unique<app::InstanceLock>();
        QCOMPARE(first->acquire(runtime.path().toStdString()), app::InstanceLock::State::Acquired);
        QCOMPARE(QString::fromStdString(first->path()), runtime.filePath("TTalvanirQuorvel.lock"));
        struct stat st {};
        QCOMPARE(::stat(first->path().c_str(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);

        app::InstanceLock second;
        QCOMPARE(second.acquire(runtime.path().toStdString()),
                 app::InstanceLock::State::HeldByAnother);
        first.reset();  // the instance ends
        app::InstanceLock third;
        QCOMPARE(third.acquire(runtime.path().toStdString()), app::InstanceLock::State::Acquired);
    }

    void unsafeRuntimeFolderFallsBackToAPrivateOne() {
        QTemporaryDir runtime;
        QTemporaryDir base;
        QVERIFY(::chmod(runtime.path().toUtf8().constData(), 0777) == 0);
        app::InstanceLock lock;
        QCOMPARE(lock.acquire(runtime.path().toStdString(), base.path().toStdString()),
                 app::InstanceLock::State::Acquired);
        const QString privateFolder = base.filePath("talvanir-" + QString::number(::geteuid()));
        QCOMPARE(QString::fromStdString(lock.path()), privateFolder + "/TTalvanirQuorvel.lock");
        struct stat st {};
        QCOMPARE(::stat(privateFolder.toUtf8().constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);

        app::InstanceLock unset;
        QCOMPARE(unset.acquire("", base.path().toStdString()),
                 app::InstanceLock::State::HeldByAnother);
    }

    void plantedLockFilesAreRefused() {
        QTemporaryDir runtime;
        QTemporaryDir base;
        const QByteArray target = runtime.filePath("elsewhere").toUtf8();
        const QByteArray lockFile = runtime.filePath("TTalvanirQuorvel.lock").toUtf8();
        QVERIFY(::symlink(target.constData(), lockFile.constData()) == 0);
        app::InstanceLock viaLink;
        QCOMPARE(viaLink.acquire(runtime.path().toStdString()),
                 app::InstanceLock::State::Unavailable);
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
        app::InstanceLock inForeignFolder;
        QCOMPARE(inForeignFolder.acquire("", base.path().toStdString()),
                 app::InstanceLock::State::Unavailable);
    }

    void shutdownSignalsArriveOnTheEventLoop() {
        QVERIFY(app::installShutdownSignalHandlers());
        // A signal before the notifier exists waits in the pipe.
        ::raise(SIGHUP);
        app::ShutdownSignalNotifier notifier;
        QSignalSpy received(&notifier, &app::ShutdownSignalNotifier::received);
        QTRY_COMPARE(received.count(), 1);
        ::raise(SIGTERM);
        ::raise(SIGINT);
        QTRY_COMPARE(received.count(), 3);
        QCOMPARE(received.at(0).at(0).toInt(), SIGHUP);
        QCOMPARE(received.at(1).at(0).toInt(), SIGTERM);
        QCOMPARE(received.at(2).at(0).toInt(), SIGINT);
    }
};

QTEST_MAIN(AppPartsTest)
#include "appparts_test.moc"
