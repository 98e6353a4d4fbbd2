// The About box: the program's name, maker, version and copyright, with the maker's web and mail
// addresses as links that open through the desktop (QDesktopServices).
#pragma once

#include <functional>

#include <QDialog>

class QLabel;
class QUrl;

namespace forms {

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* owner = nullptr);

    // Opens the maker's web address.
    void Label1Click();
    // Starts a new mail to the maker's address ("mailto:").
    void Label3Click();

    // Replaces how links are opened (QDesktopServices::openUrl by default; an empty function
    // restores it). The opener's result is not looked at: a link that cannot be opened is not
    // reported and the box stays open.
    static void setUrlOpener(std::function<bool(const QUrl&)> opener);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createPanel();
    QLabel* addLabel(const char* name, const QString& text, const QRect& geometry);
    void makeLink(QLabel* label);

    QLabel* m_webLink = nullptr;   // Label1
    QLabel* m_mailLink = nullptr;  // Label3
};

}  // namespace forms
