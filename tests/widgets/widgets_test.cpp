// The widgets that serve any form: the clock face, the second-aligned tick and the cursor's
// blinking.
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include "support/dates.h"
#include "support/fakeclock.h"
#include "widgets/analogclock.h"
#include "widgets/caretblink.h"
#include "widgets/secondtimer.h"

using testsupport::at;

class WidgetsTest : public QObject {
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
        const widgets::HandAngles a = widgets::clockHandAngles(hour, minute, second);
        QCOMPARE_LT(qAbs(a.hour - hourAngle), 1e-6);
        QCOMPARE_LT(qAbs(a.minute - minuteAngle), 1e-6);
        QCOMPARE_LT(qAbs(a.second - secondAngle), 1e-6);
    }

    // The face paints every pixel of its area itself, the window colour around the dial
    // included (nothing beneath it is repainted with it), with the hands where the clock says
    // and the colours it has now.
    void clockFacePaintsItsWholeArea() {
        testsupport::FakeClock clock;
        clock.current = at(2024, 3, 31, 3, 0, 0, 0);
        widgets::AnalogClock face(clock);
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
        clock.current = at(2024, 3, 31, 3, 0, 30, 0);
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
        QCOMPARE(widgets::msUntilNextTick(at(2024, 3, 31, 7, 59, 59, millisecond)), wait);
        QCOMPARE(widgets::wholeSecondOf(at(2024, 3, 31, 7, 59, 59, millisecond)),
                 widgets::wholeSecondOf(at(2024, 3, 31, 7, 59, 59, 0)));
        QCOMPARE(widgets::wholeSecondOf(at(2024, 3, 31, 8, 0, 0, 0)) -
                     widgets::wholeSecondOf(at(2024, 3, 31, 7, 59, 59, 999)),
                 1);
    }

    // The timer ticks once per second of the clock: waking again within the same second (the
    // clock was set back a little, or the timer came early) gives no second tick.
    void oneTickPerSecondOfTheClock() {
        testsupport::FakeClock clock;
        clock.current =
            at(2024, 3, 31, 8, 0, 0, 990);  // the timer comes 15 ms later, and again and again
        widgets::SecondTimer timer(clock, QStringLiteral("T"));
        QSignalSpy ticks(&timer, &widgets::SecondTimer::tick);
        timer.start();
        QTRY_COMPARE(ticks.count(), 1);
        QTest::qWait(100);
        QCOMPARE(ticks.count(), 1);
        clock.current = at(2024, 3, 31, 8, 0, 1, 990);
        QTRY_COMPARE(ticks.count(), 2);
        // A clock set back by an hour is a new second: it ticks at once, no burst follows.
        clock.current = at(2024, 3, 31, 7, 0, 1, 990);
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
            widgets::CaretBlinkLimit limit(50);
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
};

QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
