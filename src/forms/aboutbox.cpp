// The About box. Controls sit at fixed pixel positions as the box was designed; labels grow to
// their text where the desktop's font is wider than the one the sizes were made for.
#include "forms/aboutbox.h"

#include <algorithm>
#include <utility>

#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include "widgets/formstyle.h"

namespace forms {

namespace {

constexpr int kClientWidth = 298;
constexpr int kClientHeight = 213;

// Addresses of the reserved example domain (RFC 2606).
const char* const kWebAddress = "https://www.quorvel.example/";
const char* const kMailAddress = "info@quorvel.example";

std::function<bool(const QUrl&)>& urlOpener() {
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

void openUrl(const QUrl& url) {
    if (urlOpener())
        urlOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

}  // namespace

TAboutBox::TAboutBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Info"));
    setFixedSize(kClientWidth, kClientHeight);

    widgets::applyFormStyle(*this);

    createPanel();

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(111, 180, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::createPanel() {
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(8, 8, 281, 161);
    // A sunken outer line around a raised inner one: the etched frame.
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);
    panel->setAutoFillBackground(true);

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setGeometry(8, 8, 73, 65);
    icon->setScaledContents(true);
    const QString picture = QStringLiteral(":/icons/talvanir.svg");
    if (QFile::exists(picture)) icon->setPixmap(QIcon(picture).pixmap(icon->size()));

    addLabel("ProductName", QStringLiteral("Talvanir von Quorvel"), {88, 16, 122, 13});
    addLabel("Version", QStringLiteral("Version 1.10"), {88, 40, 59, 13});
    addLabel("Copyright", QStringLiteral("Copyright © Quorvel"), {8, 80, 254, 13});
    addLabel("Comments", QStringLiteral("Internet: "), {8, 104, 39, 13})->setWordWrap(true);
    m_webLink = addLabel("Label1", QString::fromLatin1(kWebAddress), {64, 104, 118, 13});
    addLabel("Label2", QStringLiteral("E-Mail:"), {8, 128, 32, 13});
    m_mailLink = addLabel("Label3", QString::fromLatin1(kMailAddress), {64, 128, 88, 13});
    makeLink(m_webLink);
    makeLink(m_mailLink);
}

// A label inside Panel1 at its designed place, widened and heightened to its text if need be.
QLabel* TAboutBox::addLabel(const char* name, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, findChild<QFrame*>(QStringLiteral("Panel1")));
    label->setObjectName(QLatin1String(name));
    const QSize hint = label->sizeHint();
    label->setGeometry(geometry.left(), geometry.top(), std::max(geometry.width(), hint.width()),
                       std::max(geometry.height(), hint.height()));
    return label;
}

void TAboutBox::makeLink(QLabel* label) {
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(colours);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
}

void TAboutBox::Label1Click() { openUrl(QUrl(QString::fromLatin1(kWebAddress))); }

void TAboutBox::Label3Click() {
    openUrl(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(kMailAddress)));
}

void TAboutBox::setUrlOpener(std::function<bool(const QUrl&)> opener) {
    urlOpener() = std::move(opener);
}

// Centred on the screen, not over the owner, whichever screen the box opens on.
void TAboutBox::showEvent(QShowEvent* event) {
    if (QScreen* where = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(where->geometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

// A link is clicked when the left button is released over it, as with a button.
bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == m_webLink || watched == m_mailLink)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* label = static_cast<QLabel*>(watched);
        if (mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint())) {
            if (watched == m_webLink)
                Label1Click();
            else
                Label3Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace forms
