// The main window's status bar of three panels (StatusBar1): 0 the run state or the server
// found, 1 the messages of a synchronisation, 2 the time of the last setting of the clock.
// Panels 0 and 1 have set widths; panel 2 reaches the right edge. A text too long for its panel
// is cut off with "..." and shown whole as a tooltip.
#pragma once

#include <array>

#include <QString>
#include <QWidget>

namespace widgets {

// The width of panels 0 and 1 for a window of the given outer width: a quarter, rounded toward
// zero (359 gives 89).
[[nodiscard]] int statusPanelWidth(int outerWindowWidth);

class StatusBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPanelCount = 3;
    static constexpr int kDesignedPanelWidth = 50;

    explicit StatusBar(QWidget* parent = nullptr);

    [[nodiscard]] QString panelText(int panel) const;
    // Sets the text and a note that the panel's tooltip shows beside it (none when empty).
    void setPanelText(int panel, const QString& text, const QString& note = {});
    // Width of panel 0 or 1; panel 2 takes whatever is left.
    [[nodiscard]] int panelWidth(int panel) const;
    void setPanelWidth(int panel, int width);
    // Where the panel lies within the bar.
    QRect panelRect(int panel) const;
    // The whole text of the panel at `pos` when the panel is too narrow to show it, else empty;
    // shown as the bar's tooltip there.
    [[nodiscard]] QString cutTextAt(const QPoint& pos) const;
    // The tooltip at `pos`: the panel's text with its note below, when it has one; else the
    // text when it is cut off; else empty.
    [[nodiscard]] QString toolTipAt(const QPoint& pos) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect(int panel) const;

    [[nodiscard]] int panelAt(const QPoint& pos) const;  // -1 outside every panel

    std::array<QString, kPanelCount> m_texts;
    std::array<QString, kPanelCount> m_notes;
    std::array<int, kPanelCount - 1> m_widths{kDesignedPanelWidth, kDesignedPanelWidth};
};

}  // namespace widgets
