// The one look of Talvanir's three forms: the window colour clMoneyGreen (192, 220, 192) and
// MS Sans Serif at 8 points, or the desktop's sans-serif at 8 points where that font is missing.
#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace widgets {

inline const QColor kFormColour(192, 220, 192);

// MS Sans Serif 8 pt where it exists, else the desktop's sans-serif at 8 pt.
QFont formFont();

// Gives `form` the form colour as its filled background and the form font.
void applyFormStyle(QWidget& form);

}  // namespace widgets
