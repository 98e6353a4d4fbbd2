// The field refuses more than two typed characters; the range clamps what the program sets.
#include "widgets/spinedit.h"

#include <QLineEdit>

namespace widgets {

SpinEdit::SpinEdit(int minimum, int maximum, QWidget* parent) : QSpinBox(parent) {
    setRange(minimum, maximum);
    lineEdit()->setMaxLength(2);
}

int SpinEdit::number() const {
    bool ok = false;
    const int n = cleanText().toInt(&ok);
    return ok ? n : minimum();
}

void SpinEdit::fixup(QString& input) const {
    bool ok = false;
    (void)input.trimmed().toInt(&ok);
    if (!ok) input = QString::number(minimum());
}

}  // namespace widgets
