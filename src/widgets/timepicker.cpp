// The picker shows "HH:mm:ss" and steps round past midnight; the date part and the milliseconds
// of the value it holds are never shown and never changed.
#include "widgets/timepicker.h"

namespace widgets {

TimePicker::TimePicker(QWidget* parent) : QTimeEdit(parent) {
    setDisplayFormat(QStringLiteral("HH:mm:ss"));
    setWrapping(true);
    setTime(m_shown);
}

timesync::DateTime TimePicker::value() const {
    const QTime shown = time();
    if (shown == m_shown) return m_value;
    timesync::DateFields f = m_value.fields();
    f.hour = shown.hour();
    f.minute = shown.minute();
    f.second = shown.second();
    return timesync::DateTime::fromFields(f);
}

void TimePicker::setValue(timesync::DateTime value) {
    m_value = value;
    const timesync::DateFields f = value.fields();
    m_shown = QTime(f.hour % 24, f.minute, f.second);
    setTime(m_shown);
}

}  // namespace widgets
