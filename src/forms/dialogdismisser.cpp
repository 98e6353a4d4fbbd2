// Dialogs are rejected through the event loop: a dialog that is just showing has not yet entered
// its own loop, and a rejection before that would leave the loop waiting with the dialog hidden.
#include "forms/dialogdismisser.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

namespace forms {

namespace {

void dismiss(QDialog* dialog) {
    QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
}

}  // namespace

void DialogDismisser::start() {
    if (m_started) return;
    m_started = true;
    QCoreApplication::instance()->installEventFilter(this);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog != nullptr && dialog->isVisible())
            dismiss(dialog);
    }
}

bool DialogDismisser::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog != nullptr && dialog->isWindow())
            dismiss(dialog);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace forms
