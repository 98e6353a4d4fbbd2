// The About box, driven offscreen: its texts and places, the two links (opened through a
// recording opener, never the desktop's), how it closes and where it opens. Modal runs are ended
// by a single-shot timer. Set TALVANIR_GRAB_DIR to get a picture of the box there.
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>

#include "forms/aboutbox.h"

using forms::TAboutBox;

namespace {

using Closer = std::function<void(TAboutBox&)>;

// Runs the box modally; `act` is called once the modal loop runs. Should it leave the box open
// (a failed check inside it), the box is rejected so the test cannot hang.
int runModal(TAboutBox& box, const Closer& act) {
    // The zero-delay timer only fires once exec() below has entered its modal event loop, so `act`
    // always sees a shown, running box; tying it to the box drops the call if the box is destroyed
    // first.
    QTimer::singleShot(0, &box, [&box, act] {
        act(box);
        // A failed QVERIFY inside `act` only returns from the lambda, so the box would stay open;
        // rejecting it makes exec() return Rejected and the test moves on.
        if (box.isVisible()) box.reject();
    });
    // The dialog's result code, e.g. QDialog::Accepted after a click on OK.
    return box.exec();
}

// Looks a named child up anywhere under the box; qFatal stops the whole run when it is absent, so
// callers can use the pointer without checking it.
template <typename T>
T* child(const QWidget& box, const char* name) {
    auto* found = box.findChild<T*>(QLatin1String(name));
    if (!found) qFatal("the About box has no %s", name);
    return found;
}

}  // namespace

// QtTest runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name without that suffix.
class AboutboxTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void formHasItsDesignedFrame();
    void labelsShowTheirTextsInThePanel_data();
    void labelsShowTheirTextsInThePanel();
    void linkClickOpensItsAddressAndLeavesTheBoxOpen_data();
    void linkClickOpensItsAddressAndLeavesTheBoxOpen();
    void closesWithItsResult_data();
    void closesWithItsResult();
    void opensCentredOnTheScreenNotOverItsOwner();
    void grabBox();

private:
    // Every URL the box handed to the opener during the current test, in order; init() empties it
    // before each test.
    QList<QUrl> m_opened;
};

void AboutboxTest::init() {
    m_opened.clear();
    // Fails like a desktop without a browser or mail program.
    TAboutBox::setUrlOpener([this](const QUrl& url) {
        m_opened << url;
        // Returning false reports the opening as failed; the link tests still expect the box to
        // stay open.
        return false;
    });
}

// Clears the static opener so it does not keep a lambda bound to this test object after the test.
void AboutboxTest::cleanup() { TAboutBox::setUrlOpener({}); }

void AboutboxTest::formHasItsDesignedFrame() {
    TAboutBox box;
    QCOMPARE(box.objectName(), QStringLiteral("AboutBox"));
    QCOMPARE(box.windowTitle(), QStringLiteral("Info"));
    QCOMPARE(box.size(), QSize(298, 213));
    // Equal minimum and maximum sizes mean the box cannot be resized.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    const Qt::WindowFlags flags = box.windowFlags();
    // The mask keeps only the window type, so the hint flags checked next do not affect this
    // comparison.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(box.palette().color(QPalette::Window), QColor(192, 220, 192));

    auto* panel = child<QFrame>(box, "Panel1");
    QCOMPARE(panel->geometry(), QRect(8, 8, 281, 161));
    QCOMPARE(panel->frameStyle(), QFrame::Box | QFrame::Sunken);
    auto* icon = child<QLabel>(box, "ProgramIcon");
    // The icon sits inside the panel, so its geometry is relative to the panel, not the box.
    QCOMPARE(icon->parentWidget(), panel);
    QCOMPARE(icon->geometry(), QRect(8, 8, 73, 65));
    QVERIFY(!icon->pixmap().isNull());
    QVERIFY(icon->hasScaledContents());

    auto* ok = child<QPushButton>(box, "OKButton");
    QCOMPARE(ok->parentWidget(), &box);
    QCOMPARE(ok->geometry(), QRect(111, 180, 75, 25));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
}

void AboutboxTest::labelsShowTheirTextsInThePanel_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("place");
    // True only for the two labels expected to look and act as links.
    QTest::addColumn<bool>("link");
    // clang-format off
    QTest::newRow("ProductName") << "ProductName" << "Talvanir von Quorvel" << QPoint(88, 16) << false;
    QTest::newRow("Version") << "Version" << "Version 1.10" << QPoint(88, 40) << false;
    QTest::newRow("Copyright") << "Copyright" << "Copyright © Quorvel" << QPoint(8, 80) << false;
    // The trailing space is part of the expected text; the comparison is exact.
    QTest::newRow("Comments") << "Comments" << "Internet: " << QPoint(8, 104) << false;
    QTest::newRow("Label1") << "Label1" << "https://www.quorvel.example/" << QPoint(64, 104) << true;
    QTest::newRow("Label2") << "Label2" << "E-Mail:" << QPoint(8, 128) << false;
    QTest::newRow("Label3") << "Label3" << "info@quorvel.example" << QPoint(64, 128) << true;
    // clang-format on
}

void AboutboxTest::labelsShowTheirTextsInThePanel() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QPoint, place);
    QFETCH(bool, link);
    TAboutBox box;
    auto* label = box.findChild<QLabel*>(name);
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->parentWidget()->objectName(), QStringLiteral("Panel1"));
    // The position is relative to Panel1, which the line above confirms as the parent.
    QCOMPARE(label->pos(), place);
    // The whole text fits: the font may be wider than the one the sizes were made for.
    QVERIFY(label->width() >= label->sizeHint().width());
    // Comparing with `link` checks both ways: a link label must be blue, and a plain label must
    // not be.
    QCOMPARE(label->palette().color(QPalette::WindowText) == QColor(Qt::blue), link);
    QCOMPARE(label->cursor().shape() == Qt::PointingHandCursor, link);
}

void AboutboxTest::linkClickOpensItsAddressAndLeavesTheBoxOpen_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("url");
    // clang-format off
    QTest::newRow("web") << "Label1" << "https://www.quorvel.example/";
    // The label shows the bare address, but the URL expected to be opened carries the mailto:
    // scheme.
    QTest::newRow("mail") << "Label3" << "mailto:info@quorvel.example";
    // clang-format on
}

void AboutboxTest::linkClickOpensItsAddressAndLeavesTheBoxOpen() {
    QFETCH(QString, label);
    QFETCH(QString, url);
    TAboutBox box;
    bool stayedOpen = false;
    const int result = runModal(box, [&](TAboutBox& b) {
        auto* link = b.findChild<QLabel*>(label);
        // The right click comes first, so the exact list comparison below also proves it opened
        // nothing.
        QTest::mouseClick(link, Qt::RightButton);
        QTest::mouseClick(link, Qt::LeftButton);
        // Lets queued events run, so a close the click might have triggered has already happened
        // before visibility is read.
        QTest::qWait(10);
        stayedOpen = b.isVisible();
        QTest::mouseClick(child<QPushButton>(b, "OKButton"), Qt::LeftButton);
    });
    QVERIFY(stayedOpen);
    QCOMPARE(m_opened, QList<QUrl>{QUrl(url)});  // once, and not for the right button
    QCOMPARE(result, int(QDialog::Accepted));
}

void AboutboxTest::closesWithItsResult_data() {
    QTest::addColumn<Closer>("close");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << Closer([](TAboutBox& b) {
        QTest::mouseClick(child<QPushButton>(b, "OKButton"), Qt::LeftButton);
    }) << int(QDialog::Accepted);
    QTest::newRow("Enter") << Closer([](TAboutBox& b) {
        // Enter goes to the focused widget, or to the box when none has focus; the default OK
        // button is expected to accept.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &b, Qt::Key_Return);
    }) << int(QDialog::Accepted);
    QTest::newRow("close box") << Closer([](TAboutBox& b) { b.close(); }) << int(QDialog::Rejected);
}

void AboutboxTest::closesWithItsResult() {
    QFETCH(Closer, close);
    QFETCH(int, result);
    TAboutBox box;
    QCOMPARE(runModal(box, close), result);
    QVERIFY(m_opened.isEmpty());
}

void AboutboxTest::opensCentredOnTheScreenNotOverItsOwner() {
    QWidget owner;
    // A small owner in the top-left corner has its centre at 60,40, far from the screen's centre,
    // so centring over the owner would fail the check.
    owner.setGeometry(0, 0, 120, 80);
    owner.show();
    TAboutBox box(&owner);
    QPoint centre;
    // The frame geometry is read inside the modal loop, once the box has been shown and placed.
    runModal(box, [&centre](TAboutBox& b) { centre = b.frameGeometry().center(); });
    const QPoint screenCentre = box.screen()->geometry().center();
    // Two pixels of tolerance leave room for rounding when an odd difference in sizes is halved.
    QVERIFY2((centre - screenCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("centre %1,%2").arg(centre.x()).arg(centre.y())));
}

void AboutboxTest::grabBox() {
    const QByteArray dir = qgetenv("TALVANIR_GRAB_DIR");
    // Without the variable the test is reported as skipped, not failed.
    if (dir.isEmpty()) QSKIP("TALVANIR_GRAB_DIR not set");
    TAboutBox box;
    box.show();
    // Waiting for exposure makes sure the box has been painted before it is grabbed.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY(box.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath("aboutbox.png")));
}

// Creates the QApplication and runs every test slot; the moc include supplies the meta-object for
// the Q_OBJECT class declared in this file.
QTEST_MAIN(AboutboxTest)
#include "aboutbox_test.moc"
