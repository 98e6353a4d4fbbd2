// The analogue clock face of the main window (LMDClock1): the current local time with hour,
// minute and second hands on the window colour, redrawn once a second by the window's tick.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "sync/localclock.h"

namespace widgets {

// Angles of the hands in degrees, clockwise from twelve o'clock, each in [0, 360). The hour hand
// goes round once in twelve hours and the minute hand once an hour, both moving on with the
// seconds; the second hand jumps from second to second.
struct HandAngles {
    double hour = 0;
    double minute = 0;
    double second = 0;
};
[[nodiscard]] HandAngles clockHandAngles(int hour, int minute, int second);

// The face paints its whole area itself, the window colour included, so that a redraw touches
// no widget beneath it; the parts that never move are drawn once and kept.
class AnalogClock : public QWidget {
    Q_OBJECT

public:
    explicit AnalogClock(timesync::LocalClock& clock, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The dial without hands (background, bevel, marks), drawn when first needed and again
    // after a change of size, colours or screen resolution.
    const QPixmap& dial();
    double radius() const;

    timesync::LocalClock& m_clock;
    QPixmap m_dial;
};

}  // namespace widgets
