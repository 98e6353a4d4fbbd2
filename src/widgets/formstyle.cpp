// The form colour and font, set on a form once so that every control on it inherits them.
#include "widgets/formstyle.h"

#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace widgets {

QFont formFont() {
    const QString classic = QStringLiteral("MS Sans Serif");
    QFont font(QFontDatabase::hasFamily(classic) ? classic : QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

void applyFormStyle(QWidget& form) {
    QPalette colours = form.palette();
    colours.setColor(QPalette::Window, kFormColour);
    form.setPalette(colours);
    form.setAutoFillBackground(true);
    form.setFont(formFont());
}

}  // namespace widgets
