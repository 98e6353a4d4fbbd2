// The text cursor of a focused entry stops blinking after a few seconds without input and
// blinks again with the next key, click or activation of a window, as desktops commonly do
// (GTK after ten seconds). The window may stay open for hours with the cursor in the server
// field; blinking all the while would wake the program twice a second for nothing else, which
// costs more than the clock face.
#pragma once

#include <QObject>
#include <QTimer>

namespace widgets {

class CaretBlinkLimit : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultIdleMs = 5000;

    // Watches the application's input from now on; needs the application object.
    explicit CaretBlinkLimit(int idleMs = kDefaultIdleMs, QObject* parent = nullptr);
    // Leaves the cursor blinking as the desktop had it.
    ~CaretBlinkLimit() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setBlinking(bool blinking);

    int m_flashTime;  // the desktop's own, in ms; 0 when it does not blink at all
    bool m_blinking = true;
    QTimer m_idle;
};

}  // namespace widgets
