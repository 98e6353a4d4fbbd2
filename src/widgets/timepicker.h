// A time-of-day picker (hours, minutes, seconds) that holds a whole date-time value: the user's
// edits change only its hours, minutes and seconds; the date part stays as it was set. Both forms
// use it for every time they edit (the offset, the schedule's times).
#pragma once

#include <QTime>
#include <QTimeEdit>

#include "sync/datetime.h"

namespace widgets {

class TimePicker : public QTimeEdit {
    Q_OBJECT

public:
    explicit TimePicker(QWidget* parent = nullptr);

    // The value as set, bit for bit, while the shown time is untouched; else the value with its
    // hours, minutes and seconds replaced by the shown ones.
    [[nodiscard]] timesync::DateTime value() const;
    // Shows the value's time of day to the second.
    void setValue(timesync::DateTime value);

private:
    timesync::DateTime m_value;
    QTime m_shown{0, 0, 0};
};

}  // namespace widgets
