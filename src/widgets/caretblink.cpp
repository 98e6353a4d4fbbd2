// The cursor's blinking follows the application-wide flash time, which every entry watches;
// a flash time of 0 shows the cursor steadily.
#include "widgets/caretblink.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace widgets {

// The desktop's flash time is read once here and restored on every resume and in the destructor.
// The single-shot idle timer is started at once, so the cursor stops blinking even if no input
// ever comes.
CaretBlinkLimit::CaretBlinkLimit(int idleMs, QObject* parent)
    : QObject(parent), m_flashTime(QGuiApplication::styleHints()->cursorFlashTime()) {
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleMs);
    connect(&m_idle, &QTimer::timeout, this, [this] { setBlinking(false); });
    m_idle.start();
    // An application-wide filter sees the input events of every widget and window.
    QCoreApplication::instance()->installEventFilter(this);
}

CaretBlinkLimit::~CaretBlinkLimit() { setBlinking(true); }

bool CaretBlinkLimit::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::WindowActivate:
            setBlinking(true);
            m_idle.start();
            break;
        default:
            break;
    }
    // The event is never consumed; it goes on to its target as usual.
    return QObject::eventFilter(watched, event);
}

void CaretBlinkLimit::setBlinking(bool blinking) {
    // Returning early keeps each keystroke from rewriting the style hint while the cursor already
    // blinks.
    if (blinking == m_blinking) return;
    m_blinking = blinking;
    QGuiApplication::styleHints()->setCursorFlashTime(blinking ? m_flashTime : 0);
}

}  // namespace widgets
