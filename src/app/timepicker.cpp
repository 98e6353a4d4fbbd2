// The picker shows "HH:mm:ss"; the date part and any milliseconds of the value it holds survive
// until the user changes the time.
#include "timepicker.h"

#include <QSignalBlocker>

namespace app {

TimePicker::TimePicker(QWidget* parent) : QTimeEdit(parent) {
    setDisplayFormat(QStringLiteral("HH:mm:ss"));
    setTime(QTime(0, 0, 0));
    connect(this, &QTimeEdit::timeChanged, this, &TimePicker::onTimeEdited);
}

void TimePicker::setValue(timesync::DateTime value) {
    m_value = value;
    const timesync::DateFields f = value.fields();
    const QSignalBlocker blocker(this);
    setTime(QTime(f.hour % 24, f.minute, f.second));
}

void TimePicker::onTimeEdited(QTime time) {
    timesync::DateFields f = m_value.fields();
    f.hour = time.hour();
    f.minute = time.minute();
    f.second = time.second();
    f.millisecond = 0;
    m_value = timesync::DateTime::fromFields(f);
}

}  // namespace app
