// The typing limit rides on QLineEdit's maxLength, which limits typing and pasting as wanted:
// after every change of text the limit is the larger of the designed one and the text's length,
// and a text set by the program raises it first, so that nothing is cut.
#include "widgets/typinglimit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <algorithm>

namespace widgets {

void limitTyping(QComboBox& box, int limit) {
    QLineEdit* edit = box.lineEdit();
    edit->setMaxLength(std::max(limit, static_cast<int>(edit->text().size())));
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, limit](const QString& text) {
        edit->setMaxLength(std::max(limit, static_cast<int>(text.size())));
    });
}

void setWholeEditText(QComboBox& box, const QString& text) {
    QLineEdit* edit = box.lineEdit();
    edit->setMaxLength(std::max(edit->maxLength(), static_cast<int>(text.size())));
    box.setEditText(text);
}

}  // namespace widgets
