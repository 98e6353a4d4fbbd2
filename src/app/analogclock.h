// The analogue clock face of the main window (LMDClock1): the current local time with hour,
// minute and second hands on a transparent background, redrawn once a second.
#pragma once

#include <QWidget>

#include "secondtimer.h"
#include "sync/localclock.h"

namespace app {

// Angles of the hands in degrees, clockwise from twelve o'clock, each in [0, 360). The hour hand
// goes round once in twelve hours and the minute hand once an hour, both moving on with the
// seconds; the second hand jumps from second to second.
struct HandAngles {
    double hour = 0;
    double minute = 0;
    double second = 0;
};
HandAngles clockHandAngles(int hour, int minute, int second);

class AnalogClock : public QWidget {
    Q_OBJECT

public:
    explicit AnalogClock(timesync::LocalClock& clock, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    timesync::LocalClock& m_clock;
    SecondTimer m_redraw;
};

}  // namespace app
