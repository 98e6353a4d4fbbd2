// A length limit on what the user types into an editable combo box, as the designed boxes had:
// text the program sets (from the settings file, say) is kept whole however long it is, and
// while it is longer than the limit, typing can shorten it but not lengthen it. QLineEdit's own
// maxLength would cut a longer text that the program sets.
#pragma once

class QComboBox;
class QString;

namespace widgets {

// Limits typing in the box's editor to `limit` characters from now on.
void limitTyping(QComboBox& box, int limit);
// Sets the editor's text whole, past the typing limit if need be.
void setWholeEditText(QComboBox& box, const QString& text);

}  // namespace widgets
