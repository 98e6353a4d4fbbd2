// A number field of at most two characters, as the schedule dialog's minute and day fields.
// Text that is no whole number reads as the range's minimum, and is corrected to it when the
// field gives up the focus.
#pragma once

#include <QSpinBox>

namespace widgets {

class SpinEdit : public QSpinBox {
    Q_OBJECT

public:
    SpinEdit(int minimum, int maximum, QWidget* parent = nullptr);

    // The number shown, or the minimum when the text is no whole number.
    [[nodiscard]] int number() const;

protected:
    void fixup(QString& input) const override;
};

}  // namespace widgets
