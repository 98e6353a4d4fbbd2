// The analogue clock face: hour hand aqua 5 px, minute hand teal 3 px, second hand 1 px, hour and
// minute marks, a sunken bevel, all on the window colour (the face looks transparent).
#include "widgets/analogclock.h"

#include <QEvent>
#include <QPainter>
#include <QtMath>

namespace widgets {

namespace {

const QColor kHourHandColour(0, 255, 255);    // aqua
const QColor kMinuteHandColour(0, 128, 128);  // teal
const QColor kSecondHandColour(0, 0, 0);
const QColor kMarkColour(0, 0, 0);
constexpr double kHourHandWidth = 5;
constexpr double kMinuteHandWidth = 3;
constexpr double kSecondHandWidth = 1;

// Saves and restores the painter so that each hand's rotation and pen stay with that hand. The
// line runs up the negative y axis, which is twelve o'clock before the rotation. The caller must
// already have moved the origin to the face's centre.
void drawHand(QPainter& painter, double angle, double length, double width, const QColor& colour) {
    painter.save();
    painter.rotate(angle);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, 0), QPointF(0, -length));
    painter.restore();
}

}  // namespace

// The hour is taken modulo 12, so 15 and 3 give the same hour angle. For 9:45:30 the second hand
// is at 180, the minute hand at 270 + 3 = 273, and the hour hand at 270 + 22.5 + 0.25 = 292.75.
HandAngles clockHandAngles(int hour, int minute, int second) {
    HandAngles a;
    a.second = second * 6.0;                                           // 360 / 60
    a.minute = minute * 6.0 + second * 0.1;                            // 6 per minute
    a.hour = (hour % 12) * 30.0 + minute * 0.5 + second * (0.5 / 60);  // 30 per hour
    return a;
}

AnalogClock::AnalogClock(timesync::LocalClock& clock, QWidget* parent)
    : QWidget(parent), m_clock(clock) {
    // Qt skips erasing the background before each paint, because paintEvent covers every pixel
    // with the dial pixmap filled in the window colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Half the shorter side, less 3 px so that the bevel's pen and the marks stay inside the widget; a
// 105 × 89 face gives 41.5.
double AnalogClock::radius() const { return std::min(width(), height()) / 2.0 - 3; }

const QPixmap& AnalogClock::dial() {
    const qreal ratio = devicePixelRatioF();
    // The kept dial is reused only while it exists, matches the current device pixel ratio and has
    // the widget's size; changeEvent empties it on a palette change.
    if (!m_dial.isNull() && m_dial.devicePixelRatio() == ratio &&
        m_dial.deviceIndependentSize() == QSizeF(size()))
        return m_dial;

    // The pixmap is sized in device pixels and tagged with the ratio, so it is drawn at widget
    // size without blurring.
    m_dial = QPixmap(size() * ratio);
    m_dial.setDevicePixelRatio(ratio);
    m_dial.fill(palette().color(QPalette::Window));
    QPainter painter(&m_dial);
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = radius();
    painter.translate(width() / 2.0, height() / 2.0);

    // Sunken bevel: dark above left, light below right.
    const QRectF ring(-r, -r, 2 * r, 2 * r);
    painter.setPen(QPen(QColor(128, 128, 128), 1.5));
    // Qt's arc angles are in sixteenths of a degree, counterclockwise from three o'clock. So
    // 45..225 is the upper left half (grey) and 225..405 the lower right half (white).
    painter.drawArc(ring, 45 * 16, 180 * 16);
    painter.setPen(QPen(QColor(255, 255, 255), 1.5));
    painter.drawArc(ring, 225 * 16, 180 * 16);

    // Sixty marks 6° apart; every fifth is an hour mark, 7 px long and 2 px wide, against 3.5 px
    // and 1 px for the others. All of them end 2 px inside the radius.
    for (int mark = 0; mark < 60; ++mark) {
        const bool hourMark = mark % 5 == 0;
        painter.save();
        painter.rotate(mark * 6.0);
        painter.setPen(QPen(kMarkColour, hourMark ? 2 : 1));
        const double inner = r - (hourMark ? 7 : 3.5);
        painter.drawLine(QPointF(0, -inner), QPointF(0, -(r - 2)));
        painter.restore();
    }
    return m_dial;
}

void AnalogClock::paintEvent(QPaintEvent*) {
    const timesync::DateFields now = m_clock.now().fields();
    const HandAngles angles = clockHandAngles(now.hour, now.minute, now.second);

    QPainter painter(this);
    // The dial goes down first, before the translation, so it covers the widget from its top-left
    // corner.
    painter.drawPixmap(0, 0, dial());
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = radius();
    painter.translate(width() / 2.0, height() / 2.0);
    drawHand(painter, angles.hour, r * 0.5, kHourHandWidth, kHourHandColour);
    drawHand(painter, angles.minute, r * 0.75, kMinuteHandWidth, kMinuteHandColour);
    drawHand(painter, angles.second, r * 0.85, kSecondHandWidth, kSecondHandColour);
    // The hub is drawn last, over the roots of all three hands.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kMinuteHandColour);
    painter.drawEllipse(QPointF(0, 0), 2.5, 2.5);
}

void AnalogClock::changeEvent(QEvent* event) {
    // Clearing the dial makes the next paint build it again with the new window colour; changes of
    // size and ratio are caught inside dial() instead.
    if (event->type() == QEvent::PaletteChange) m_dial = QPixmap();
    QWidget::changeEvent(event);
}

}  // namespace widgets
