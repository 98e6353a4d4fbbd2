// When the program is told to end by a signal, no dialog may keep it waiting: once started, the
// dismisser closes every dialog that is open and every one that shows later, as Esc would, so
// that each modal loop returns and the program can close in order.
#pragma once

#include <QObject>

namespace forms {

class DialogDismisser : public QObject {
    Q_OBJECT

public:
    explicit DialogDismisser(QObject* parent = nullptr) : QObject(parent) {}

    // Closes the open dialogs and, from now on, each one as it shows. Needs the application object.
    void start();
    bool started() const { return m_started; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_started = false;
};

}  // namespace forms
