// A time-of-day picker (hours, minutes, seconds) that holds a whole date-time value: the user's
// edits change only its time of day, and the date part stays as it was set.
#pragma once

#include <QTimeEdit>

#include "sync/datetime.h"

namespace app {

class TimePicker : public QTimeEdit {
    Q_OBJECT

public:
    explicit TimePicker(QWidget* parent = nullptr);

    timesync::DateTime value() const { return m_value; }
    // Shows the value's time of day to the second; the whole value is kept until the user edits.
    void setValue(timesync::DateTime value);

private:
    void onTimeEdited(QTime time);

    timesync::DateTime m_value;
};

}  // namespace app
