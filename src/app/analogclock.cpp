// The analogue clock face: hour hand aqua 5 px, minute hand teal 3 px, second hand 1 px, hour and
// minute marks, a sunken bevel; the window colour shows through everywhere else.
#include "analogclock.h"

#include <QPainter>
#include <QtMath>

namespace app {

namespace {

const QColor HourHandColour(0, 255, 255);    // aqua
const QColor MinuteHandColour(0, 128, 128);  // teal
const QColor SecondHandColour(0, 0, 0);
const QColor MarkColour(0, 0, 0);
constexpr double HourHandWidth = 5;
constexpr double MinuteHandWidth = 3;
constexpr double SecondHandWidth = 1;

// Rotates about the face's centre and then draws straight up, so angle 0 points at twelve;
// save/restore keeps each hand's rotation and pen out of the next drawing.
void drawHand(QPainter& painter, double angle, double length, double width, const QColor& colour) {
    painter.save();
    painter.rotate(angle);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, 0), QPointF(0, -length));
    painter.restore();
}

}  // namespace

HandAngles clockHandAngles(int hour, int minute, int second) {
    HandAngles a;
    // Example for 14:30:15: second = 90, minute = 180 + 1.5 = 181.5, hour = 2 * 30 + 15 + 0.125 =
    // 75.125.
    a.second = second * 6.0;                                           // 360 / 60
    a.minute = minute * 6.0 + second * 0.1;                            // 6 per minute
    // hour % 12 puts 0 and 12 (and 13 and 1) at the same place on the face.
    a.hour = (hour % 12) * 30.0 + minute * 0.5 + second * (0.5 / 60);  // 30 per hour
    return a;
}

AnalogClock::AnalogClock(timesync::LocalClock& clock, QWidget* parent)
    : QWidget(parent), m_clock(clock), m_redraw(clock, QStringLiteral("LMDClock1Redraw"), this) {
    // No fill, so the parent's window colour shows around and inside the face.
    setAutoFillBackground(false);
    // qOverload picks update()'s no-argument form, since QWidget::update is overloaded.
    connect(&m_redraw, &SecondTimer::tick, this, qOverload<>(&QWidget::update));
    m_redraw.start();
}

void AnalogClock::paintEvent(QPaintEvent*) {
    const timesync::DateFields now = m_clock.now().fields();
    const HandAngles angles = clockHandAngles(now.hour, now.minute, now.second);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 3 px margin keeps the bevel's pen inside the widget; for the main window's 105 x 89 face
    // the radius is 89 / 2 - 3 = 41.5.
    const double radius = std::min(width(), height()) / 2.0 - 3;
    painter.translate(width() / 2.0, height() / 2.0);

    // Sunken bevel: dark above left, light below right.
    const QRectF ring(-radius, -radius, 2 * radius, 2 * radius);
    painter.setPen(QPen(QColor(128, 128, 128), 1.5));
    // Arc angles count in sixteenths of a degree, anticlockwise from three o'clock; 45 to 225
    // degrees is the upper-left half.
    painter.drawArc(ring, 45 * 16, 180 * 16);
    painter.setPen(QPen(QColor(255, 255, 255), 1.5));
    painter.drawArc(ring, 225 * 16, 180 * 16);

    // Sixty marks, 6 degrees apart; every fifth is an hour mark, longer and thicker, and all end 2
    // px inside the ring.
    for (int mark = 0; mark < 60; ++mark) {
        const bool hourMark = mark % 5 == 0;
        painter.save();
        painter.rotate(mark * 6.0);
        painter.setPen(QPen(MarkColour, hourMark ? 2 : 1));
        const double inner = radius - (hourMark ? 7 : 3.5);
        painter.drawLine(QPointF(0, -inner), QPointF(0, -(radius - 2)));
        painter.restore();
    }

    // Second hand drawn last lies on top; the centre dot then covers where the hands meet.
    drawHand(painter, angles.hour, radius * 0.5, HourHandWidth, HourHandColour);
    drawHand(painter, angles.minute, radius * 0.75, MinuteHandWidth, MinuteHandColour);
    drawHand(painter, angles.second, radius * 0.85, SecondHandWidth, SecondHandColour);
    painter.setPen(Qt::NoPen);
    painter.setBrush(MinuteHandColour);
    painter.drawEllipse(QPointF(0, 0), 2.5, 2.5);
}

}  // namespace app
