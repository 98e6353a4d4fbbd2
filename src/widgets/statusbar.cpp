// Three sunken panels side by side with a small gap, each text cut off with "..." when it does
// not fit.
#include "widgets/statusbar.h"

#include <qdrawutil.h>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace widgets {

namespace {
constexpr int kPanelGap = 2;
constexpr int kTextIndent = 3;
}  // namespace

// Integer division: 359 gives 89.
int statusPanelWidth(int outerWindowWidth) { return outerWindowWidth / 4; }

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {}

QString StatusBar::panelText(int panel) const {
    return panel >= 0 && panel < kPanelCount ? m_texts[panel] : QString();
}

// The note is stored even when the text is unchanged, so it can change on its own; the tooltip
// reads it on demand. Only a changed text repaints, and only its panel.
void StatusBar::setPanelText(int panel, const QString& text, const QString& note) {
    if (panel < 0 || panel >= kPanelCount) return;
    m_notes[panel] = note;
    if (m_texts[panel] == text) return;
    m_texts[panel] = text;
    update(panelRect(panel));
}

int StatusBar::panelWidth(int panel) const {
    // Panel 2's width is whatever the bar leaves after panels 0 and 1, and it turns negative when
    // their widths exceed the bar.
    if (panel == kPanelCount - 1) return width() - m_widths[0] - m_widths[1];
    return panel >= 0 && panel < kPanelCount - 1 ? m_widths[panel] : 0;
}

void StatusBar::setPanelWidth(int panel, int width) {
    if (panel < 0 || panel >= kPanelCount - 1 || m_widths[panel] == width) return;
    m_widths[panel] = width;
    update();
}

// The left edge is the sum of the widths before the panel, and the last panel runs to the bar's
// right edge. Each panel gives up kPanelGap on its right, clamped at 0. For a 300 px bar with
// widths 50 and 50, the panels span x 0–47, 50–97 and 100–297.
QRect StatusBar::panelRect(int panel) const {
    int left = 0;
    for (int i = 0; i < panel && i < kPanelCount - 1; ++i) left += m_widths[i];
    const int right = panel < kPanelCount - 1 ? left + m_widths[panel] : width();
    return QRect(left, 1, std::max(0, right - left - kPanelGap), height() - 1);
}

QRect StatusBar::textRect(int panel) const {
    return panelRect(panel).adjusted(kTextIndent, 1, -kTextIndent, -1);
}

int StatusBar::panelAt(const QPoint& pos) const {
    for (int panel = 0; panel < kPanelCount; ++panel) {
        if (panelRect(panel).contains(pos)) return panel;
    }
    return -1;
}

QString StatusBar::cutTextAt(const QPoint& pos) const {
    const int panel = panelAt(pos);
    if (panel < 0) return {};
    // This measures against the same text rectangle that paintEvent elides to, so the whole text
    // is offered exactly when the panel cut it.
    const bool fits = fontMetrics().horizontalAdvance(m_texts[panel]) <= textRect(panel).width();
    return fits ? QString() : m_texts[panel];
}

QString StatusBar::toolTipAt(const QPoint& pos) const {
    const int panel = panelAt(pos);
    // A note takes precedence: the text is shown with it even when the text fits.
    if (panel >= 0 && !m_notes[panel].isEmpty()) return m_texts[panel] + '\n' + m_notes[panel];
    return cutTextAt(pos);
}

bool StatusBar::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString whole = toolTipAt(help->pos());
    // An empty result hides a tooltip still showing from another panel; returning true keeps
    // QWidget from handling the event itself.
    if (whole.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), whole, this);
    return true;
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int panel = 0; panel < kPanelCount; ++panel) {
        const QRect r = panelRect(panel);
        qDrawShadePanel(&painter, r, palette(), true, 1);
        const QRect inside = textRect(panel);
        // elidedText returns the text unchanged when it fits the width.
        const QString shown =
            fontMetrics().elidedText(m_texts[panel], Qt::ElideRight, inside.width());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(inside, Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
}

}  // namespace widgets
