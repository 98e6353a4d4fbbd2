// The main window with a fake clock and a fake network, in a temporary config folder: creation
// from no file and from a stored one, the activation switch, the panels, hiding and restoring,
// the commands, the tick, the synchronisation's report, the dialogs' routes and the shutdown.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <stdexcept>

#include "forms/aboutbox.h"
#include "forms/setupdlg.h"
#include "forms/talvanirquorvel.h"
#include "support/dates.h"
#include "support/fakeclock.h"
#include "support/fakenetwork.h"
#include "widgets/statusbar.h"
#include "widgets/timepicker.h"

using forms::TTalvanirQuorvel;
using timesync::DateFields;
using timesync::DateTime;
using timesync::StatusPanel;

namespace {

using testsupport::at;

// 1 January 2007, 00:00:00 UTC as a Time Protocol reply.
const std::vector<std::uint8_t> kNewYear2007{0xC9, 0x42, 0xCD, 0x80};

// The offscreen platform has no window manager and no notification area; its complaints about
// that would bury the messages that matter.
QtMessageHandler g_previousHandler = nullptr;
QStringList g_syncLog;  // the lines of the category talvanir.sync, kept instead of printed
void quietOffscreenPlatform(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    // Sync lines are caught before the other filters, so tests can compare g_syncLog against exact
    // texts.
    if (QLatin1String(context.category) == QLatin1String("talvanir.sync")) {
        g_syncLog << message;
        return;
    }
    if (message.contains(QLatin1String("This plugin does not support")) ||
        message.contains(QLatin1String("systemTrayWindowChanged")))
        return;
    // g_previousHandler is set in initTestCase before this handler is installed, so it is never
    // called while still null.
    g_previousHandler(type, context, message);
}

// Accepts every message box that comes up while it lives, keeping their texts.
class MessageBoxCatcher : public QObject {
public:
    // texts and captions grow together in the order the boxes appear, so index i of each belongs
    // to the same box.
    QStringList texts;
    QStringList captions;

    // Every 20 ms the active modal widget is checked, and a message box found there is recorded
    // and accepted. A modal widget of any other type is left alone.
    MessageBoxCatcher() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                captions << box->windowTitle();
                box->accept();
            }
        });
        // The timer fires only while an event loop runs, which includes the nested loop of the
        // message box it is meant to close.
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

// Keeps the regions that paint events brought to the watched widgets.
class PaintRecorder : public QObject {
public:
    // Installs itself as an event filter on each given widget. It keeps the paint regions of all
    // of them, keyed by widget.
    PaintRecorder(std::initializer_list<QWidget*> widgets) {
        for (QWidget* widget : widgets) widget->installEventFilter(this);
    }
    QList<QRegion> regions(const QObject* widget) const { return m_regions.value(widget); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every paint event's region is appended. Returning false lets the widget still paint as
        // usual.
        if (event->type() == QEvent::Paint)
            m_regions[watched] << static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QHash<const QObject*, QList<QRegion>> m_regions;
};

// Runs `inspect` on the modal dialog as soon as it is up, then closes it with the given button
// text ("OK", "Abbrechen") or, with an empty text, rejects it (close box / Esc).
void whenModal(std::function<void(QWidget*)> inspect, const QString& button = {}) {
    // Polls every 10 ms until some widget is modal, because the dialog only appears after the
    // calling test has triggered it.
    auto* poll = new QTimer;
    // The timer is both the context and the captured pointer; it deletes itself once it has
    // handled the first modal widget.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect, button] {
        QWidget* modal = QApplication::activeModalWidget();
        // Nothing modal yet: keep polling.
        if (modal == nullptr) return;
        // Polling stops before the inspection or the click, so a nested loop started by either
        // cannot trigger the lambda a second time.
        poll->stop();
        poll->deleteLater();
        if (inspect) inspect(modal);
        if (button.isEmpty()) {
            // With no button text the dialog is rejected, as the close box or Esc would do.
            qobject_cast<QDialog*>(modal)->reject();
            return;
        }
        // The first push button whose text matches exactly is clicked.
        for (auto* push : modal->findChildren<QPushButton*>())
            if (push->text() == button) {
                push->click();
                return;
            }
        // Reaching this line means no push button had the given text; the running test is marked
        // failed.
        QFAIL("no such button");
    });
    poll->start(10);
}

}  // namespace

class TalvanirQuorvelTest : public QObject {
    Q_OBJECT

private:
    // The temporary folder serves as the configuration home for the whole run and is removed along
    // with the test object.
    QTemporaryDir m_config;
    // Reset in init(); its current time, held answers and recorded settings are what the window
    // sees.
    testsupport::FakeClock m_clock;
    // The window receives a share of this pointer in makeWindow(), and each test gets a new one
    // from init().
    std::shared_ptr<testsupport::FakeNetwork> m_network;
    // makeWindow() hands the window a lambda that reads this flag at each call, so tests can make
    // the notification area appear or vanish later.
    bool m_trayAvailable = true;

    // The window reads and writes this file, because initTestCase points XDG_CONFIG_HOME at the
    // temporary folder.
    QString iniPath() const { return m_config.filePath(QStringLiteral("Talvanir Quorvel.ini")); }

    // Overwrites the file with a [Setup] header followed by the given lines, exactly as given.
    void writeIni(const QByteArray& body) {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Setup]\n" + body);
    }

    // A line-based reading of the raw file: each line with '=' after its first character becomes a
    // key. Group headers have no '=' and are skipped, and a missing file gives an empty map.
    QMap<QString, QString> readIni() const {
        QMap<QString, QString> keys;
        QFile file(iniPath());
        if (!file.open(QIODevice::ReadOnly)) return keys;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            // eq > 0 skips lines without '=' as well as those that begin with one.
            if (eq > 0)
                keys.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        return keys;
    }

    // A window as the entry point makes it, with its own ticking stopped: the tests tick by hand.
    std::unique_ptr<TTalvanirQuorvel> makeWindow() {
        // Notification-area availability is asked for through a callable, so a change to
        // m_trayAvailable reaches a window that already exists.
        auto window = std::make_unique<TTalvanirQuorvel>(m_clock, m_network,
                                                         [this] { return m_trayAvailable; });
        // With Timer1 stopped, only explicit Timer1Timer() calls or a restarted timer tick, which
        // keeps TickCount under the test's control.
        window->findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
        return window;
    }

    // Waits until the synchronisation just started is over, its clock setting answered.
    static bool finishes(const TTalvanirQuorvel& window) {
        // Waits for up to five seconds while processing events, so results queued from the worker
        // reach the window.
        return QTest::qWaitFor([&] { return !window.synchronizing(); }, 5000);
    }

    template <typename T>
    static T* child(const TTalvanirQuorvel& window, const char* name) {
        // Names are Latin-1 literals from the tests. A missing one stops the run, since every
        // caller dereferences the result.
        T* found = window.findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr) qFatal("no control %s", name);
        return found;
    }
    static QAction* trayItem(const TTalvanirQuorvel& window, const char* name) {
        return child<QAction>(window, name);
    }
    // Indices 0 to 3 are the four controls that are greyed while the activation switch is on.
    // CheckBox3 is not among them and stays usable.
    static QWidget* lockedControl(const TTalvanirQuorvel& window, int i) {
        static const char* names[] = {"CheckBox1", "DateTimePicker1", "ServerComboBox",
                                      "ComboBox1"};
        return child<QWidget>(window, names[i]);
    }

private slots:
    void initTestCase() {
        // Installed once for the whole run; the previous handler is kept so that other messages
        // still get printed.
        g_previousHandler = qInstallMessageHandler(quietOffscreenPlatform);
        qputenv("LC_ALL", "C");  // German regional settings
        // Set before any window is created, so every settings file goes into the temporary folder.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    void init() {
        // Each test starts without a settings file unless it writes one itself.
        QFile::remove(iniPath());
        // Also removes a folder left at the file's path by refusedWriteIsShownAndTheProgramEnds.
        QDir(iniPath()).removeRecursively();
        m_clock = testsupport::FakeClock{};
        // 00:30:00 on 1 January 2007 is half an hour after the fake reply's time, which gives the
        // -1800 s step logged elsewhere.
        m_clock.current = at(2007, 1, 1, 0, 30, 0);
        m_network = std::make_shared<testsupport::FakeNetwork>();
        m_network->reply = testsupport::Bytes{};  // closed without data unless a test says
        m_trayAvailable = true;
        g_syncLog.clear();
    }

    // Rows give each control's designed rectangle in the client area's coordinates. Labels are
    // only held to their y, height and text, because their width follows the font.
    void layoutFollowsTheDesign_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::newRow("LMDClock1") << "LMDClock1" << QRect(0, 0, 105, 89) << "";
        QTest::newRow("CheckBox2")
            << "CheckBox2" << QRect(112, 0, 121, 17) << "Talvanir Aktivieren";
        QTest::newRow("CheckBox1") << "CheckBox1" << QRect(240, 0, 105, 17) << "UTC verwenden";
        QTest::newRow("CheckBox3")
            << "CheckBox3" << QRect(113, 16, 216, 17) << "Winter / Sommer Zeit automatisch";
        QTest::newRow("Label3") << "Label3" << QRect(176, 40, 92, 13) << "Offset: St:Min:Sek.:";
        QTest::newRow("DateTimePicker1") << "DateTimePicker1" << QRect(272, 40, 73, 21) << "";
        QTest::newRow("Label1") << "Label1" << QRect(112, 64, 153, 13)
                                << "TimeServer im Internet / Intranet";
        QTest::newRow("Label2") << "Label2" << QRect(280, 64, 19, 13) << "Port";
        QTest::newRow("ServerComboBox") << "ServerComboBox" << QRect(112, 82, 161, 21) << "";
        QTest::newRow("ComboBox1") << "ComboBox1" << QRect(280, 82, 65, 21) << "";
        QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 112, 353, 21) << "";
    }

    void layoutFollowsTheDesign() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        auto window = makeWindow();
        QWidget* control = window->findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        // Positions are within the 353 x 133 client area below the caption-button strip.
        QCOMPARE(control->parentWidget()->geometry(),
                 QRect(0, TTalvanirQuorvel::kCaptionStripHeight, 353, 133));
        // For labels only the vertical position and the height must match the design; the width
        // must at least hold the caption.
        if (auto* label = qobject_cast<QLabel*>(control)) {
            // Labels take their text's width, which the desktop font may make wider.
            QCOMPARE(label->text(), caption);
            QCOMPARE(label->y(), geometry.y());
            QCOMPARE(label->height(), geometry.height());
            QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(caption));
            return;
        }
        QCOMPARE(control->geometry(), geometry);
        // A check box must also carry its designed caption.
        if (auto* box = qobject_cast<QCheckBox*>(control)) QCOMPARE(box->text(), caption);
    }

    void labelsStayBesideTheirControlsWithoutOverlap() {
        auto window = makeWindow();
        QWidget* client = child<QWidget>(*window, "LMDClock1")->parentWidget();
        const QRect offsetCaption = child<QLabel>(*window, "Label3")->geometry();
        const QRect offset = child<QWidget>(*window, "DateTimePicker1")->geometry();
        // Label3's right edge stays at 176 + 92 = 268, so a wider text grows the label to the
        // left, away from the picker beside it.
        QCOMPARE(offsetCaption.x() + offsetCaption.width(), 268);
        QCOMPARE(child<QLabel>(*window, "Label1")->x(), 112);
        const QRect port = child<QLabel>(*window, "Label2")->geometry();
        const QRect portBox = child<QWidget>(*window, "ComboBox1")->geometry();
        // The Port label must begin at 280 and end no further right than the port box beneath it.
        QVERIFY(port.x() >= 280 && port.right() <= portBox.right());
        QVERIFY(offset.x() > offsetCaption.right());

        QList<QWidget*> controls;
        for (QObject* o : client->children())
            if (auto* w = qobject_cast<QWidget*>(o)) controls << w;
        // Eleven widgets, the same controls as the eleven design rows above.
        QCOMPARE(controls.size(), 11);
        // The design itself lets the two upper check boxes touch; the grown labels touch nothing.
        for (int i = 0; i < controls.size(); ++i)
            for (int j = 0; j < controls.size(); ++j)
                if (i != j && qobject_cast<QLabel*>(controls[i]))
                    QVERIFY2(
                        !controls[i]->geometry().intersects(controls[j]->geometry()),
                        qPrintable(controls[i]->objectName() + " / " + controls[j]->objectName()));
        // No control may stick out of the client area.
        for (QWidget* w : controls) QVERIFY(client->rect().contains(w->geometry()));
    }

    void windowPropertiesAndTabOrder() {
        auto window = makeWindow();
        QCOMPARE(window->windowTitle(), QStringLiteral("Talvanir"));
        // The height adds the caption-button strip to the 133-pixel client area.
        QCOMPARE(window->size(), QSize(353, TTalvanirQuorvel::kCaptionStripHeight + 133));
        // Equal minimum and maximum sizes make the window impossible to resize.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(window->windowFlags().testFlag(Qt::Tool));
        QCOMPARE(window->palette().color(QPalette::Window), QColor(192, 220, 192));
        QCOMPARE(window->font().pointSize(), 8);
        QVERIFY(!window->windowIcon().isNull());

        QStringList order;
        QWidget* w = child<QWidget>(*window, "ServerComboBox");
        // Follows the focus chain six named stops from the server box. Each inner editor, qt_
        // helper and control without focus is stepped over.
        for (int i = 0; i < 6; ++i, w = w->nextInFocusChain()) {
            while (w->objectName().isEmpty() || w->objectName().startsWith("qt_") ||
                   w->focusPolicy() == Qt::NoFocus)
                w = w->nextInFocusChain();  // inner editors of the boxes
            order << w->objectName();
        }
        QCOMPARE(order, (QStringList{"ServerComboBox", "CheckBox2", "ComboBox1", "CheckBox1",
                                     "DateTimePicker1", "CheckBox3"}));

        auto* hide = child<QToolButton>(*window, "LMDCaptionButtons1Buttons0");
        auto* about = child<QToolButton>(*window, "LMDCaptionButtons1Buttons1");
        QCOMPARE(hide->toolTip(), QStringLiteral("Programm verstecken"));
        QCOMPARE(about->toolTip(), QStringLiteral("Programminfo"));
        QCOMPARE(about->text(), QStringLiteral("?"));
        QVERIFY(about->font().bold() && hide->font().bold());
        // The hide button ends three pixels left of the ? button.
        QCOMPARE(hide->geometry().right(), about->geometry().left() - 3);
        // Both buttons lie inside the window's width and in a strip less than 18 pixels high.
        QVERIFY(about->geometry().right() < 353 && about->geometry().bottom() < 18);
    }

    void createsWithDefaultsWithoutFile() {
        auto window = makeWindow();
        auto* server = child<QComboBox>(*window, "ServerComboBox");
        auto* port = child<QComboBox>(*window, "ComboBox1");
        // Without a file the first list entry is the current server.
        QCOMPARE(server->currentText(), QStringLiteral("time.nist.gov"));
        QStringList servers;
        for (int i = 0; i < server->count(); ++i) servers << server->itemText(i);
        QCOMPARE(servers, (QStringList{"time.nist.gov", "time-a-g.nist.gov", "time-c-g.nist.gov",
                                       "time-d-g.nist.gov", "time-b-b.nist.gov", "time.inrim.it",
                                       "time-a-wwv.nist.gov"}));
        // These limits apply only to typing, as storedTextsLongerThanTheBoxesTakeStayWhole shows.
        QCOMPARE(server->lineEdit()->maxLength(), 255);
        QCOMPARE(port->currentText(), QStringLiteral("37"));
        QCOMPARE(port->count(), 2);
        QCOMPARE(port->itemText(1), QStringLiteral("4037"));
        QCOMPARE(port->lineEdit()->maxLength(), 5);

        for (const char* name : {"CheckBox1", "CheckBox2", "CheckBox3"})
            QVERIFY(!child<QCheckBox>(*window, name)->isChecked());
        // With no file, activation is off, so the run state shows Angehalten and nothing is
        // locked.
        QVERIFY(!window->lastActive());
        QCOMPARE(child<widgets::TimePicker>(*window, "DateTimePicker1")->time(), QTime(0, 0, 0));
        QCOMPARE(window->panelText(StatusPanel::RunState), QStringLiteral("Angehalten"));
        for (int i = 0; i < 4; ++i) QVERIFY(lockedControl(*window, i)->isEnabled());
        // Without a file the window starts shown, so Hide is offered and Restore is greyed.
        QVERIFY(window->isVisible());
        QVERIFY(window->windowMenuAction(TTalvanirQuorvel::CmdHide)->isEnabled());
        QVERIFY(!trayItem(*window, "Wiederherstellen1")->isEnabled());
        // The default schedule is mode 1 with minute 0, day 1 and a daily time of 08:00.
        QCOMPARE(window->scheduleRecord().SyncMode, 1);
        QCOMPARE(window->scheduleRecord().HourlyMinute, 0);
        QCOMPARE(window->scheduleRecord().MonthlyDay, 1);
        QCOMPARE(window->scheduleRecord().DailyTime.secondOfDay(), 8 * 3600);
        QCOMPARE(window->trayIcon()->toolTip(), QStringLiteral("Zeitsynchronisation"));
        // Nothing has been written yet, and no tick has run.
        QVERIFY(!window->settingsSaved());
        QCOMPARE(window->schedulerState().TickCount, 0);
        QVERIFY(!window->schedulerState().SyncDone);
    }

    void createsFromStoredFile() {
        // Synchart=9 is outside the page range 0 to 4, and sa_1=75 is beyond the minute field's
        // 59. Minimiert=0 asks for a hidden start.
        writeIni(
            "Server=127.0.0.1\nPort=4037\nINetsynchro=1\nUTC=1\nWST=1\n"
            "Offset=30.12.2000 01:30:05\nMinimiert=0\nSynchart=9\nsa_1=75\nsa_3_1=1\n"
            "sa_4_T=0\n");
        auto window = makeWindow();
        QCOMPARE(child<QComboBox>(*window, "ServerComboBox")->currentText(),
                 QStringLiteral("127.0.0.1"));
        QCOMPARE(child<QComboBox>(*window, "ComboBox1")->currentText(), QStringLiteral("4037"));
        QVERIFY(child<QCheckBox>(*window, "CheckBox2")->isChecked());
        QVERIFY(child<QCheckBox>(*window, "CheckBox1")->isChecked());
        QVERIFY(child<QCheckBox>(*window, "CheckBox3")->isChecked());
        QVERIFY(window->lastActive());
        QCOMPARE(window->panelText(StatusPanel::RunState), QStringLiteral("Gestartet"));
        // With activation stored as on, all four locked controls come up greyed, while CheckBox3
        // stays enabled.
        for (int i = 0; i < 4; ++i) QVERIFY(!lockedControl(*window, i)->isEnabled());
        QVERIFY(child<QCheckBox>(*window, "CheckBox3")->isEnabled());
        auto* offset = child<widgets::TimePicker>(*window, "DateTimePicker1");
        QCOMPARE(offset->time(), QTime(1, 30, 5));
        // The picker shows only 01:30:05 but keeps the stored date, 30.12.2000.
        QCOMPARE(offset->value(), at(2000, 12, 30, 1, 30, 5));

        // A hidden start: the window never showed, so the entries keep their designed states.
        QVERIFY(!window->isVisible());
        QVERIFY(window->windowMenuAction(TTalvanirQuorvel::CmdHide)->isEnabled());
        QVERIFY(trayItem(*window, "Wiederherstellen1")->isEnabled());

        // Loading stores what the file holds; the entry point's hidden dialog corrects the mode.
        QCOMPARE(window->scheduleRecord().SyncMode, 9);
        QCOMPARE(window->scheduleRecord().HourlyMinute, 75);
        QCOMPARE(window->scheduleRecord().WeeklyDays[1], 1);
        // Building a schedule dialog on the window's record turns mode 9 into 1 at once. Minute 75
        // stays, because only OK writes the clamped value.
        forms::TTSetupdlg hiddenDialog(window->scheduleRecord());
        QCOMPARE(window->scheduleRecord().SyncMode, 1);
        QCOMPARE(window->scheduleRecord().HourlyMinute, 75);
    }

    void hiddenStartWithoutNotificationAreaShowsTheWindow() {
        writeIni("Minimiert=0\n");
        m_trayAvailable = false;
        auto window = makeWindow();
        QVERIFY(window->isVisible());
        // Without a notification area the window drops the Tool kind, so it keeps a taskbar entry.
        QVERIFY(!window->windowFlags().testFlag(Qt::Tool));  // keeps a taskbar entry
        // Hiding then minimises, and the window stays reachable.
        window->verstecken(TTalvanirQuorvel::CmdHide);
        QVERIFY(window->isVisible());
        QVERIFY(window->isMinimized());
        // Closing saves the settings, and Minimiert must still read 0.
        window->close();
        // Shown only for want of a notification area: the stored choice is kept.
        QCOMPARE(readIni().value("Minimiert"), QStringLiteral("0"));
    }

    // A notification area that comes within the first minute takes a window stored hidden; one
    // that comes later, or after the user showed the window, leaves it where it is.
    void lateNotificationAreaTakesTheWindowAsStored_data() {
        // Each row gives the stored Minimiert value, the number of watchNotificationArea() calls
        // made before the area appears, whether the user shows the window first, and the expected
        // visibility and saved value.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("secondsBefore");
        QTest::addColumn<bool>("userShowsIt");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("saved");
        // Five calls fall inside the first minute, and the area then takes the window that was
        // stored hidden.
        QTest::newRow("stored hidden") << "0" << 5 << false << true << "0";
        QTest::newRow("stored shown") << "1" << 5 << false << false << "1";
        // After 61 calls the first minute is over, so the window stays shown although it was
        // stored hidden.
        QTest::newRow("after the first minute") << "0" << 61 << false << false << "0";
        // Once the user has shown the window it stays shown, and that choice is saved as 1.
        QTest::newRow("the user showed it") << "0" << 5 << true << false << "1";
    }

    void lateNotificationAreaTakesTheWindowAsStored() {
        QFETCH(QString, stored);
        QFETCH(int, secondsBefore);
        QFETCH(bool, userShowsIt);
        QFETCH(bool, hidden);
        QFETCH(QString, saved);
        writeIni("Minimiert=" + stored.toUtf8() + "\n");
        m_trayAvailable = false;
        auto window = makeWindow();
        QVERIFY(window->isVisible());
        // Each call checks the area while it is still missing.
        for (int i = 0; i < secondsBefore; ++i) window->watchNotificationArea();
        // The tray icon's double-click is how a user shows the window.
        if (userShowsIt) window->LMDTrayIcon1DblClick();
        m_trayAvailable = true;
        // The area is present at this call.
        window->watchNotificationArea();
        QCOMPARE(!window->isVisible(), hidden);
        // Once the area is there, the window is a Tool again in every row, whatever its
        // visibility.
        QVERIFY(window->windowFlags().testFlag(Qt::Tool));  // in the tray: no taskbar entry
        window->close();
        QCOMPARE(readIni().value("Minimiert"), saved);
    }

    // The notification area goes away while the window is hidden: the window comes back, and
    // the user's choice is still what is stored.
    void vanishingNotificationAreaShowsTheWindow() {
        writeIni("Minimiert=0\n");
        auto window = makeWindow();
        // Stored hidden with the area present, the window starts hidden.
        QVERIFY(!window->isVisible());
        m_trayAvailable = false;
        // Losing the area shows the window and gives it a taskbar entry.
        window->watchNotificationArea();
        QVERIFY(window->isVisible());
        QVERIFY(!window->windowFlags().testFlag(Qt::Tool));
        m_trayAvailable = true;  // back again: the icon returns, the window stays
        window->watchNotificationArea();
        QVERIFY(window->isVisible());
        window->close();
        QCOMPARE(readIni().value("Minimiert"), QStringLiteral("0"));
    }

    void unreadableDateTimeIsReportedAndTheProgramRunsOn() {
        writeIni("Offset=kaputt\nINetsynchro=1\n");
        // The catcher is made before the window, so the message box raised during construction is
        // accepted.
        MessageBoxCatcher boxes;
        auto window = makeWindow();
        QCOMPARE(boxes.texts,
                 QStringList{QStringLiteral("'kaputt' ist kein gültiger Datums- und Zeitwert.")});
        QCOMPARE(boxes.captions, QStringList{QStringLiteral("Talvanir")});
        // The same reason goes to the talvanir.sync log, without the message box's final full
        // stop.
        QCOMPARE(g_syncLog, QStringList{QStringLiteral(
                                "settings not readable: 'kaputt' ist kein gültiger Datums- und "
                                "Zeitwert")});
        QVERIFY(window->isVisible());
        // The other keys are still read: INetsynchro=1 has switched activation on.
        QVERIFY(child<QCheckBox>(*window, "CheckBox2")->isChecked());
        // The offset that could not be read falls back to 00:00:00.
        QCOMPARE(child<widgets::TimePicker>(*window, "DateTimePicker1")->time(), QTime(0, 0, 0));
    }

    void switchShowsTheActivationState() {
        auto window = makeWindow();
        auto* active = child<QCheckBox>(*window, "CheckBox2");
        auto* summer = child<QCheckBox>(*window, "CheckBox3");
        // A click at (5, 8) lies inside the box's 121 by 17 rectangle, so it toggles the switch as
        // a user's click would.
        QTest::mouseClick(active, Qt::LeftButton, {}, QPoint(5, 8));
        QVERIFY(active->isChecked());
        QVERIFY(window->lastActive());
        QCOMPARE(window->panelText(StatusPanel::RunState), QStringLiteral("Gestartet"));
        // Switching on greys the four locked controls.
        for (int i = 0; i < 4; ++i) QVERIFY(!lockedControl(*window, i)->isEnabled());
        QVERIFY(summer->isEnabled());

        // Setting the state it already has runs nothing: the panel keeps what it shows.
        window->setPanelText(StatusPanel::RunState, "time.example");
        // Setting the check box to the state it already has emits no change.
        active->setChecked(true);
        QCOMPARE(window->panelText(StatusPanel::RunState), QStringLiteral("time.example"));

        // Switching off frees the four locked controls again.
        active->setChecked(false);
        QVERIFY(!window->lastActive());
        QCOMPARE(window->panelText(StatusPanel::RunState), QStringLiteral("Angehalten"));
        for (int i = 0; i < 4; ++i) QVERIFY(lockedControl(*window, i)->isEnabled());
        QVERIFY(summer->isEnabled());
    }

    void panelsFollowTheOuterWidth() {
        // The panel width is a quarter of the outer width, rounded down: 359 / 4 = 89, 353 / 4 =
        // 88 and 3 / 4 = 0.
        QCOMPARE(widgets::statusPanelWidth(359), 89);
        QCOMPARE(widgets::statusPanelWidth(353), 88);
        QCOMPARE(widgets::statusPanelWidth(3), 0);

        auto window = makeWindow();
        auto* bar = child<widgets::StatusBar>(*window, "StatusBar1");
        // The first two panels are made narrow first, so the repaint must set them back to the
        // quarter.
        bar->setPanelWidth(0, 50);
        bar->setPanelWidth(1, 50);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A repaint resizes the first two panels to a quarter of the frame width.
        window->repaint();
        const int quarter = window->frameGeometry().width() / 4;
        QCOMPARE(bar->panelWidth(0), quarter);
        QCOMPARE(bar->panelWidth(1), quarter);
        // The third panel takes whatever is left of the bar.
        QCOMPARE(bar->panelWidth(2), bar->width() - 2 * quarter);
        QCOMPARE(bar->panelRect(2).left(), 2 * quarter);

        // A message too long for its quarter is shown whole as the panel's tooltip.
        window->setPanelText(StatusPanel::Message, "Keine Berechtigung zum Stellen der Uhr");
        window->setPanelText(StatusPanel::RunState, "Gestartet");
        QCOMPARE(bar->cutTextAt(bar->panelRect(1).center()),
                 QStringLiteral("Keine Berechtigung zum Stellen der Uhr"));
        // Panel 0's short text fits, so nothing is reported as cut.
        QCOMPARE(bar->cutTextAt(bar->panelRect(0).center()), QString());
    }

    void hideAndRestoreKeepTheEntriesInStep() {
        auto window = makeWindow();
        QAction* hide = window->windowMenuAction(TTalvanirQuorvel::CmdHide);
        QAction* restore = trayItem(*window, "Wiederherstellen1");

        // Hiding greys Hide and enables Restore, so only the applicable entry is offered.
        window->verstecken(TTalvanirQuorvel::CmdHide);
        QVERIFY(!window->isVisible());
        QVERIFY(!hide->isEnabled());
        QVERIFY(restore->isEnabled());

        // Restore shows the window and swaps the two entries back.
        restore->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(hide->isEnabled());
        QVERIFY(!restore->isEnabled());

        // The first caption button hides the window as well.
        QTest::mouseClick(child<QToolButton>(*window, "LMDCaptionButtons1Buttons0"),
                          Qt::LeftButton);
        QVERIFY(!window->isVisible());

        // The double-click brings the window back and also undoes a minimised state.
        window->LMDTrayIcon1DblClick();
        QVERIFY(window->isVisible());
        window->showMinimized();
        // A double-click on a minimised window restores its normal state too.
        window->LMDTrayIcon1DblClick();
        QVERIFY(!window->isMinimized());
        QVERIFY(!restore->isEnabled());
    }

    void windowAndTrayMenusHoldTheirItems() {
        auto window = makeWindow();
        QStringList texts;
        for (QAction* a : window->windowMenu()->actions()) {
            // A separator is listed as "-"; every other entry must carry an icon.
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
            if (!a->isSeparator()) QVERIFY2(!a->icon().isNull(), qPrintable(a->text()));
        }
        QCOMPARE(texts, (QStringList{"-", "Über...", "Einstellungen",
                                     "Datum Uhrzeit synchronisieren", "-", "Programm verstecken"}));
        // windowMenuAction takes the command number: 96 is the About entry and 99 the Hide entry.
        QCOMPARE(window->windowMenuAction(96)->text(), QStringLiteral("Über..."));
        QCOMPARE(window->windowMenuAction(99)->text(), QStringLiteral("Programm verstecken"));

        QMenu* tray = window->trayIcon()->contextMenu();
        QCOMPARE(tray->objectName(), QStringLiteral("PopupMenu1"));
        QStringList items;
        for (QAction* a : tray->actions()) {
            items << a->objectName() + "=" + a->text();
            QVERIFY2(!a->icon().isNull(), qPrintable(a->text()));
        }
        // Object names are listed with their texts, so a swapped name and text would show.
        QCOMPARE(items, (QStringList{"imeServer1=Über Talvanir", "Einstellungen1=Einstellungen",
                                     "Wiederherstellen1=Wiederherstellen",
                                     "DatumUhrzeitsynchronisieren1=Datum Uhrzeit synchronisieren",
                                     "Programmbeenden1=Programm beenden"}));

        // A right click on the window opens its menu.
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(20, 20),
                                     window->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(window.get(), &rightClick);
        // The menu opens asynchronously, hence the polling check.
        QTRY_VERIFY(window->windowMenu()->isVisible());
        window->windowMenu()->hide();
    }

    void commandsAreRouted() {
        auto window = makeWindow();
        QStringList dialogs;
        // The runner takes the place of exec(): it records which dialog class would run and
        // returns 0 at once.
        window->setDialogRunner([&](QDialog& dialog) {
            dialogs << dialog.metaObject()->className();
            return 0;
        });
        QSignalSpy closed(window.get(), &TTalvanirQuorvel::closed);

        // 96 opens the About box and 97 the schedule dialog; 98 starts a synchronisation.
        window->verstecken(96);
        window->verstecken(97);
        QCOMPARE(dialogs, (QStringList{"forms::TAboutBox", "forms::TTSetupdlg"}));
        window->verstecken(98);
        QVERIFY(finishes(*window));
        // Each synchronisation starts the network exactly once, so three routes give three
        // start-ups.
        QCOMPARE(m_network->startups, 1);
        window->windowMenuAction(98)->trigger();
        QVERIFY(finishes(*window));
        trayItem(*window, "DatumUhrzeitsynchronisieren1")->trigger();
        QVERIFY(finishes(*window));
        QCOMPARE(m_network->startups, 3);

        // Values near the close command, or beyond the four commands, are not ours.
        for (quint32 other : {0xF061u, 0xF06Fu, 0xF050u, 95u, 100u}) window->verstecken(other);
        // None of these values closed, hid or opened anything.
        QCOMPARE(closed.count(), 0);
        QVERIFY(window->isVisible());
        QCOMPARE(dialogs.size(), 2);

        // The close command emits `closed` and hides the window.
        window->verstecken(TTalvanirQuorvel::kCmdClose);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!window->isVisible());
    }

    void triggeringTickQueuesTheSynchronisation() {
        // Activation on, with mode 0 and an interval of 00:00:00.
        writeIni("INetsynchro=1\nSynchart=0\nsa_0=30.12.2000 00:00:00\n");
        auto window = makeWindow();
        // This tick is due to synchronise.
        window->Timer1Timer();
        // The tick has returned without synchronising; the command waits in the queue.
        QCOMPARE(m_network->startups, 0);
        QCOMPARE(window->schedulerState().TickCount, 0);
        QVERIFY(window->schedulerState().SyncDone);
        // The default empty reply ends in "Keinen Timeserver gefunden" once the queued command has
        // run.
        QTRY_COMPARE(window->panelText(StatusPanel::Message),
                     QStringLiteral("Keinen Timeserver gefunden"));
        QVERIFY(finishes(*window));
        QCOMPARE(m_network->startups, 1);

        // Switched off, a tick only counts.
        child<QCheckBox>(*window, "CheckBox2")->setChecked(false);
        // With the switch off, each tick only adds to TickCount.
        window->Timer1Timer();
        window->Timer1Timer();
        QCOMPARE(window->schedulerState().TickCount, 2);
        // Gives any queued command time to run; none must start.
        QTest::qWait(20);
        QCOMPARE(m_network->startups, 1);
    }

    // Timer1's tick moves the clock's hands, with the switch off too: the face alone is painted,
    // nothing beneath it. A hidden window is not painted at all.
    void tickRepaintsTheClockFaceAlone() {
        auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(100);  // the first painting is over
        QWidget* face = child<QWidget>(*window, "LMDClock1");
        QWidget* client = face->parentWidget();
        // Records paints on the window, on the client area and on the clock face, to tell which of
        // them a tick redraws.
        PaintRecorder paints{window.get(), client, face};
        auto* timer = window->findChild<QTimer*>(QStringLiteral("Timer1"));
        // Moves the fake clock to the given second, then lets Timer1 itself fire, so the tick goes
        // through the real timeout path.
        const auto tick = [&](int second, int count) {
            m_clock.current = at(2007, 1, 1, 0, 30, second);
            timer->start(0);
            QTRY_COMPARE(window->schedulerState().TickCount, count);
            timer->stop();
        };

        tick(1, 1);
        // One tick gives the face exactly one paint.
        QCOMPARE(paints.regions(face).size(), 1);
        // The face's rectangle in client coordinates, and the same rectangle moved into window
        // coordinates.
        const QRect underClient = face->geometry();
        const QRect underWindow = underClient.translated(client->pos());
        // No paint of the client area or the window may cover the face's rectangle.
        for (const QRegion& painted : paints.regions(client))
            QVERIFY(!painted.intersects(underClient));
        for (const QRegion& painted : paints.regions(window.get()))
            QVERIFY(!painted.intersects(underWindow));

        window->hide();
        tick(2, 2);
        // While the window is hidden the tick still counts, but the face gets no new paint.
        QCOMPARE(paints.regions(face).size(), 1);
    }

    // A name server that does not answer holds the lookup: the window goes on meanwhile, its
    // synchronise entries greyed, and no other command or tick starts or queues a second one.
    void synchronisationWaitsOffTheWindowsThread() {
        writeIni("INetsynchro=1\nSynchart=0\nsa_0=30.12.2000 00:00:01\n");
        auto window = makeWindow();
        QAction* command = window->windowMenuAction(98);
        QAction* item = trayItem(*window, "DatumUhrzeitsynchronisieren1");
        // The gate blocks the fake network's lookup until open() is called.
        const auto lookup = std::make_shared<testsupport::Gate>();
        m_network->lookupGate = lookup;
        // Once the lookup is released, the connection fails, which gives the report checked below.
        m_network->connectOk = false;
        window->verstecken(98);
        // The worker has reached the blocked lookup, while the window's own thread is free.
        QVERIFY(lookup->waitReached());
        QTRY_VERIFY(!command->isEnabled());
        QVERIFY(!item->isEnabled());

        // The ticker proves that the event loop keeps running during the blocked lookup.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        // A second command, the tray entry and a due tick are all tried while the first
        // synchronisation runs.
        window->verstecken(98);
        item->trigger();
        m_clock.current = at(2007, 1, 1, 0, 30, 1);
        window->Timer1Timer();  // the schedule's trigger
        QTRY_VERIFY(ticks >= 5);
        // The tick counts its synchronisation as done without starting a second one.
        QVERIFY(window->schedulerState().SyncDone);
        QVERIFY(window->synchronizing());
        QCOMPARE(m_network->startups, 1);  // the exchange waits in its lookup still

        // Releasing the lookup lets the exchange go on to its failing connection.
        lookup->open();
        QTRY_COMPARE(window->panelText(StatusPanel::Message),
                     QStringLiteral("Keine Verbindung zum Server"));
        QVERIFY(finishes(*window));
        QCOMPARE(window->panelText(StatusPanel::RunState), QStringLiteral("time.example"));
        QVERIFY(command->isEnabled());
        QVERIFY(item->isEnabled());
        QTest::qWait(50);
        // Ticks and commands made during the run were dropped, not kept for later.
        QCOMPARE(m_network->startups, 1);  // nothing was kept for later
    }

    // A clock that has to ask (timedated, which may ask the user) answers later: the report comes
    // with the answer, and until then the entries stay greyed and a command does nothing. Only a
    // synchronisation the user started may have the user asked.
    void clockSettingWaitsForItsAnswer_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("interaction");
        // Synchronisations the user starts may ask the user; the scheduled one must not.
        QTest::newRow("command 98") << "98" << int(timesync::Interaction::Allowed);
        QTest::newRow("tray item") << "tray" << int(timesync::Interaction::Allowed);
        QTest::newRow("schedule") << "tick" << int(timesync::Interaction::None);
    }

    void clockSettingWaitsForItsAnswer() {
        QFETCH(QString, route);
        QFETCH(int, interaction);
        writeIni("INetsynchro=1\nSynchart=0\nsa_0=30.12.2000 00:00:01\n");
        auto window = makeWindow();
        // The switch is on only for the tick route, because a tick synchronises only while active.
        child<QCheckBox>(*window, "CheckBox2")->setChecked(route == "tick");
        m_network->reply = kNewYear2007;
        // The fake clock holds each clock setting until answerHeld() releases it.
        m_clock.holdAnswers = true;
        if (route == "98") {
            window->verstecken(98);
        } else if (route == "tray") {
            trayItem(*window, "DatumUhrzeitsynchronisieren1")->trigger();
        } else {
            m_clock.current = at(2007, 1, 1, 0, 30, 1);
            window->Timer1Timer();
        }
        // One setting is waiting, and it was made with the expected interaction.
        QTRY_COMPARE(m_clock.heldCount(), std::size_t{1});
        QCOMPARE(m_clock.interactions,
                 std::vector<timesync::Interaction>{timesync::Interaction(interaction)});
        // The network exchange has finished, but the synchronisation still waits on the clock.
        QTRY_VERIFY(!window->exchangeRunning());
        QVERIFY(window->synchronizing());
        QCOMPARE(window->panelText(StatusPanel::Message), QStringLiteral("Verbunden"));
        // Until the answer comes there is no time of last setting to show.
        QCOMPARE(window->panelText(StatusPanel::LastSet), QString());
        QVERIFY(!window->windowMenuAction(98)->isEnabled());
        QVERIFY(!trayItem(*window, "DatumUhrzeitsynchronisieren1")->isEnabled());
        // A command while the clock's answer is pending starts nothing.
        window->verstecken(98);
        QTest::qWait(50);
        QCOMPARE(m_network->startups, 1);

        // Releases the held answer; the report and the entries then follow from it.
        QCOMPARE(m_clock.answerHeld(), std::size_t{1});
        QVERIFY(!window->synchronizing());
        QCOMPARE(window->panelText(StatusPanel::Message), QStringLiteral("OK: "));
        QCOMPARE(window->panelText(StatusPanel::LastSet),
                 QStringLiteral("Mo, 01 01 2007 00:00:00"));
        QVERIFY(window->schedulerState().SyncDone);
        QVERIFY(window->windowMenuAction(98)->isEnabled());
        QVERIFY(trayItem(*window, "DatumUhrzeitsynchronisieren1")->isEnabled());
    }

    // Ending while the exchange waits on a silent server or the clock on its answer: the window
    // closes and saves at once; what comes afterwards reaches nothing that has gone.
    void endingWhileWaitingTouchesNothingLater_data() {
        QTest::addColumn<QString>("wait");
        QTest::newRow("receive") << "receive";
        QTest::newRow("clock") << "clock";
    }

    void endingWhileWaitingTouchesNothingLater() {
        QFETCH(QString, wait);
        const auto receive = std::make_shared<testsupport::Gate>();
        // The cleanup gate starts open; waitReached() later confirms that the worker's cleanup
        // ran.
        const auto cleanup = testsupport::Gate::opened();
        m_network->reply = kNewYear2007;
        m_network->cleanupGate = cleanup;
        // Only the receive row blocks the worker in its receive.
        if (wait == "receive") m_network->receiveGate = receive;
        m_clock.holdAnswers = wait == "clock";
        auto window = makeWindow();
        // Port 4037 differs from the default, so the saved Port shows that saving happened at the
        // close.
        child<QComboBox>(*window, "ComboBox1")->setEditText("4037");
        QSignalSpy closed(window.get(), &TTalvanirQuorvel::closed);
        trayItem(*window, "DatumUhrzeitsynchronisieren1")->trigger();
        if (wait == "receive")
            QVERIFY(receive->waitReached());
        else
            QTRY_COMPARE(m_clock.heldCount(), std::size_t{1});

        // Ending from the tray emits `closed` and saves at once, without waiting for the worker.
        trayItem(*window, "Programmbeenden1")->trigger();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(readIni().value("Port"), QStringLiteral("4037"));
        // The window is destroyed before the worker is released.
        window.reset();
        // The worker's receive now goes on, with no window left to report to.
        receive->open();
        QVERIFY(cleanup->waitReached());
        // For the clock row one setting was still held, and it is released only now.
        QCOMPARE(m_clock.answerHeld(), std::size_t{wait == "clock" ? 1u : 0u});
        QTest::qWait(50);  // whatever the worker still sent would arrive now
        // The clock row's setting was made before the close; the receive row's reply must never
        // lead to a setting.
        QVERIFY(m_clock.settings.size() == (wait == "clock" ? 1u : 0u));
    }

    void synchronisationUsesTheWindowsSettings() {
        auto window = makeWindow();
        child<QComboBox>(*window, "ServerComboBox")->setEditText("127.0.0.2");
        // An unreadable port is not used: 37 goes to the network, and the box is rewritten to 37.
        child<QComboBox>(*window, "ComboBox1")->setEditText("kaputt");
        child<QCheckBox>(*window, "CheckBox1")->setChecked(true);  // UTC: +60 min in January
        // A 10-second offset is added to the reply.
        child<widgets::TimePicker>(*window, "DateTimePicker1")->setTime(QTime(0, 0, 10));
        m_network->reply = kNewYear2007;
        window->SynchronizeNow();
        QVERIFY(finishes(*window));
        QCOMPARE(m_network->lookedUp, std::vector<std::string>{"127.0.0.2"});
        QCOMPARE(m_network->ports, std::vector<std::uint16_t>{37});
        QCOMPARE(child<QComboBox>(*window, "ComboBox1")->currentText(), QStringLiteral("37"));
        QCOMPARE(m_clock.settings.size(), std::size_t{1});
        // The reply's 00:00:00, plus 60 minutes for UTC in January, plus the 10-second offset
        // gives 01:00:10.
        QCOMPARE(m_clock.settings[0], (DateFields{2007, 1, 1, 1, 0, 10, 0}));
    }

    // The boxes' limits are for typing: the settings file's texts stay whole, and an overlong
    // one is shortened by typing but never lengthened.
    void storedTextsLongerThanTheBoxesTakeStayWhole() {
        // 300 characters, longer than the 255 the box lets a user type.
        const QByteArray longServer(300, 'a');
        // Port 123456 has more than the 5 characters the port box allows for typing.
        writeIni("Server=" + longServer + "\nPort=123456\n");
        auto window = makeWindow();
        auto* server = child<QComboBox>(*window, "ServerComboBox");
        auto* port = child<QComboBox>(*window, "ComboBox1");
        QCOMPARE(server->currentText(), QString::fromLatin1(longServer));
        QCOMPARE(port->currentText(), QStringLiteral("123456"));

        // A server name this long is not even looked up.
        window->SynchronizeNow();
        QVERIFY(finishes(*window));
        // The report for a name that is not looked up is "Server nicht gefunden".
        QCOMPARE(window->panelText(StatusPanel::Message), QStringLiteral("Server nicht gefunden"));
        QVERIFY(m_network->lookedUp.empty());
        QCOMPARE(port->currentText(), QStringLiteral("123456"));  // not reached

        // With a short server name the synchronisation reaches the port.
        server->setEditText(QStringLiteral("127.0.0.1"));
        window->SynchronizeNow();
        QVERIFY(finishes(*window));
        // 123456 is no valid port, so 37 is used and written into the box.
        QCOMPARE(m_network->ports, std::vector<std::uint16_t>{37});
        QCOMPARE(port->currentText(), QStringLiteral("37"));

        // setServerText puts the 300 characters back past the box's limit.
        window->setServerText(longServer.toStdString());
        server->lineEdit()->setFocus();
        server->lineEdit()->end(false);
        // Typing at the end of a text already over 255 characters adds nothing, so the length
        // stays 300.
        QTest::keyClicks(server->lineEdit(), QStringLiteral("xy"));
        QCOMPARE(server->currentText().size(), 300);
        QTest::keyClick(server->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(server->lineEdit(), QStringLiteral("xy"));
        // After one Backspace the text has 299 characters, which is still over 255, so typing
        // still adds nothing.
        QCOMPARE(server->currentText().size(), 299);
        server->lineEdit()->selectAll();
        // Replacing the whole selection with 260 characters keeps only the first 255.
        QTest::keyClicks(server->lineEdit(), QString(260, QLatin1Char('b')));
        QCOMPARE(server->currentText(), QString(255, QLatin1Char('b')));
        port->lineEdit()->selectAll();
        QTest::keyClicks(port->lineEdit(), QStringLiteral("1234567"));
        // The port box takes five of the seven typed digits.
        QCOMPARE(port->currentText(), QStringLiteral("12345"));
    }

    void clockSettingIsReported_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("timeShown");
        // Each row pairs a clock answer with its report text and with whether the set time is
        // shown.
        QTest::newRow("set") << int(timesync::SetClockStatus::Ok) << "OK: " << true;
        QTest::newRow("no permission") << int(timesync::SetClockStatus::NoPermission)
                                       << "Keine Berechtigung zum Stellen der Uhr" << false;
        QTest::newRow("system sync on")
            << int(timesync::SetClockStatus::AutomaticSyncActive)
            << "Automatische Zeitsynchronisation des Systems ist aktiv" << false;
        QTest::newRow("failed") << int(timesync::SetClockStatus::Failed)
                                << "Uhr konnte nicht gestellt werden" << false;
    }

    void clockSettingIsReported() {
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(bool, timeShown);
        auto window = makeWindow();
        // The fake clock gives this status to the next setting.
        m_clock.answer.status = static_cast<timesync::SetClockStatus>(answer);
        m_network->reply = kNewYear2007;
        window->SynchronizeNow();
        QVERIFY(finishes(*window));
        QCOMPARE(window->panelText(StatusPanel::Message), message);
        // The time of last setting appears only when the clock was set.
        QCOMPARE(window->panelText(StatusPanel::LastSet),
                 timeShown ? QStringLiteral("Mo, 01 01 2007 00:00:00") : "");
        QCOMPARE(window->trayIcon()->toolTip(),
                 timeShown
                     ? QStringLiteral("Talvanir: letzte Synchronisierung Mo, 01 01 2007 00:00:00")
                     : QStringLiteral("Zeitsynchronisation"));
        // Set or refused, the start-up synchronisation is no longer pending.
        QVERIFY(window->schedulerState().SyncDone);
    }

    // One line for each event of a synchronisation, with what a reader needs to know.
    void eachEventIsLoggedOnce_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<int>("clockSecond");
        QTest::addColumn<QString>("line");
        // The clock reads 00:30:00 and the reply 00:00:00, so the step is -1800 s.
        QTest::newRow("set") << int(timesync::SetClockStatus::Ok) << true << 0
                             << "clock set from time.nist.gov to Mo, 01 01 2007 00:00:00, step "
                                "-1800.000 s";
        QTest::newRow("refused") << int(timesync::SetClockStatus::NoPermission) << true << 0
                                 << "clock not set: Keine Berechtigung zum Stellen der Uhr "
                                    "(Operation not permitted)";
        QTest::newRow("no connection") << int(timesync::SetClockStatus::Ok) << false << 0
                                       << "exchange with time.nist.gov failed: Keine "
                                          "Verbindung zum Server";
        // 9001 s after 00:30:00 is 03:00:01, and the reply lies 1800 + 9001 = 10801 s before it.
        QTest::newRow("implausible") << int(timesync::SetClockStatus::Ok) << true << 9001
                                     << "reply dropped as implausible, -10801.000 s from the "
                                        "clock";
    }

    void eachEventIsLoggedOnce() {
        QFETCH(int, answer);
        QFETCH(bool, connects);
        QFETCH(int, clockSecond);
        QFETCH(QString, line);
        m_clock.current = at(2007, 1, 1, 0, 30, 0).addSeconds(clockSecond);
        // The second part is the clock's reason, which the refused row expects in its log line.
        m_clock.answer = {static_cast<timesync::SetClockStatus>(answer), "Operation not permitted"};
        m_network->connectOk = connects;
        m_network->reply = kNewYear2007;
        auto window = makeWindow();
        // Lines logged while the window was built are dropped, so only the synchronisation's own
        // line is counted.
        g_syncLog.clear();
        window->SynchronizeNow();
        QTRY_COMPARE(g_syncLog, QStringList{line});
        // Gives a duplicate line time to arrive before checking that there is just one.
        QTest::qWait(50);
        QCOMPARE(g_syncLog.size(), 1);
        // A refusal's reason is shown too, in panel 1's tooltip.
        auto* bar = child<widgets::StatusBar>(*window, "StatusBar1");
        const QPoint messagePanel = bar->panelRect(1).center();
        // Only the refused row puts its reason in panel 1's tooltip.
        if (answer == int(timesync::SetClockStatus::NoPermission))
            QCOMPARE(bar->toolTipAt(messagePanel),
                     QStringLiteral("Keine Berechtigung zum Stellen der Uhr\n"
                                    "Operation not permitted"));
    }

    void implausibleReplyChangesNothing() {
        auto window = makeWindow();
        m_clock.current = at(2007, 1, 1, 3, 0, 1);  // 3 hours and a second after the reply
        m_network->reply = kNewYear2007;
        window->SynchronizeNow();
        QVERIFY(finishes(*window));
        // The exchange succeeded and reports "Verbunden", but the reply was dropped before any
        // clock setting.
        QCOMPARE(window->panelText(StatusPanel::Message), QStringLiteral("Verbunden"));
        QVERIFY(m_clock.settings.empty());
        // SyncDone stays false, so the start-up synchronisation is still pending.
        QVERIFY(!window->schedulerState().SyncDone);
        QCOMPARE(window->trayIcon()->toolTip(), QStringLiteral("Zeitsynchronisation"));
    }

    void ordinaryCloseWritesEveryKey() {
        auto window = makeWindow();
        QSignalSpy closed(window.get(), &TTalvanirQuorvel::closed);
        child<QComboBox>(*window, "ServerComboBox")->setEditText("127.0.0.1");
        child<QComboBox>(*window, "ComboBox1")->setEditText("4037");
        child<QCheckBox>(*window, "CheckBox3")->setChecked(true);
        child<widgets::TimePicker>(*window, "DateTimePicker1")->setTime(QTime(0, 0, 30));
        // The schedule is changed directly in the window's record, and the close must save it as
        // Synchart.
        window->scheduleRecord().SyncMode = 4;
        trayItem(*window, "Programmbeenden1")->trigger();
        QCOMPARE(closed.count(), 1);
        QVERIFY(window->settingsSaved());
        const auto keys = readIni();
        // An ordinary close writes 21 keys, listed here only in part.
        QCOMPARE(keys.size(), 21);
        QCOMPARE(keys.value("Server"), QStringLiteral("127.0.0.1"));
        QCOMPARE(keys.value("Port"), QStringLiteral("4037"));
        // Activation was never switched on, so 0 is written.
        QCOMPARE(keys.value("INetsynchro"), QStringLiteral("0"));
        QCOMPARE(keys.value("WST"), QStringLiteral("1"));
        // The edit changed the time; the date part loaded with the defaults is kept.
        QCOMPARE(keys.value("Offset"), QStringLiteral("30.12.2000 00:00:30"));
        // The window was shown when it closed, so Minimiert is written as 1.
        QCOMPARE(keys.value("Minimiert"), QStringLiteral("1"));
        QCOMPARE(keys.value("Synchart"), QStringLiteral("4"));
    }

    // Bytes that are not UTF-8 come back as the file held them while the user leaves the value;
    // a value the user changed is written as shown.
    void untouchedTextsKeepTheirBytes() {
        writeIni("Server=zeit.m\xfcller.example\nPort=37\xb0\n");  // Latin-1
        const auto rawIni = [this] {
            QFile file(iniPath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // A window that is opened and closed with no edits writes the file again.
        makeWindow()->close();
        // The untouched values come back byte for byte, not converted.
        QVERIFY(rawIni().contains("\nServer=zeit.m\xfcller.example\nPort=37\xb0\n"));

        auto window = makeWindow();
        auto* server = child<QComboBox>(*window, "ServerComboBox");
        server->setEditText(QStringLiteral("zeit.müller.example"));
        window->close();
        // The edited server is written as UTF-8, ü as C3 BC, while the untouched Port keeps its
        // raw byte.
        QVERIFY(rawIni().contains("\nServer=zeit.m\xc3\xbcller.example\nPort=37\xb0\n"));
    }

    void closeQueryWithoutCloseLeavesTheCloseStepToSave() {
        auto window = makeWindow();
        // The close query alone saves, as settingsSaved() and the Port key show.
        window->FormCloseQuery();
        QVERIFY(window->settingsSaved());
        QCOMPARE(readIni().value("Port"), QStringLiteral("37"));
        child<QComboBox>(*window, "ComboBox1")->setEditText("4037");
        // Hidden before the close, the window must save Minimiert as 0.
        window->verstecken(TTalvanirQuorvel::CmdHide);
        window->close();
        // The close step saves again and picks up the later port edit.
        QCOMPARE(readIni().value("Port"), QStringLiteral("4037"));
        QCOMPARE(readIni().value("Minimiert"), QStringLiteral("0"));
    }

    void destructionWithoutCloseSaves() {
        {
            auto window = makeWindow();
            child<QComboBox>(*window, "ServerComboBox")->setEditText("127.0.0.9");
        }
        // Destroying the window without a close still saves its edit.
        QCOMPARE(readIni().value("Server"), QStringLiteral("127.0.0.9"));
    }

    void refusedWriteIsShownAndTheProgramEnds() {
        auto window = makeWindow();
        // A folder at the file's path makes the write fail.
        QVERIFY(QDir().mkpath(iniPath()));  // a folder where the file should be
        QSignalSpy closed(window.get(), &TTalvanirQuorvel::closed);
        MessageBoxCatcher boxes;
        window->close();
        // The message names the full path that could not be written.
        QCOMPARE(boxes.texts, QStringList{"In " + iniPath() + " kann nicht geschrieben werden."});
        QCOMPARE(boxes.captions, QStringList{QStringLiteral("Talvanir")});
        QCOMPARE(g_syncLog, QStringList{"settings not writable: In " + iniPath() +
                                        " kann nicht geschrieben werden"});
        // The program still ends: `closed` is emitted and the window is hidden.
        QCOMPARE(closed.count(), 1);
        QVERIFY(!window->isVisible());
    }

    void scheduleDialogSwitchesTheActivationOffWhileOpen_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("OK") << "OK";
        QTest::newRow("Abbrechen") << "Abbrechen";
        QTest::newRow("close box") << "";
    }

    void scheduleDialogSwitchesTheActivationOffWhileOpen() {
        QFETCH(QString, button);
        writeIni("INetsynchro=1\n");
        auto window = makeWindow();
        QPointer<QWidget> dialog;
        // Starts true, so an inspection that never ran would fail the check below.
        bool switchDuring = true;
        QString panelDuring;
        QList<bool> entriesDuring;
        whenModal(
            [&](QWidget* modal) {
                dialog = modal;
                switchDuring = child<QCheckBox>(*window, "CheckBox2")->isChecked();
                panelDuring = window->panelText(StatusPanel::RunState);
                entriesDuring = {window->windowMenuAction(97)->isEnabled(),
                                 window->windowMenuAction(96)->isEnabled(),
                                 trayItem(*window, "Einstellungen1")->isEnabled(),
                                 trayItem(*window, "imeServer1")->isEnabled(),
                                 window->windowMenuAction(98)->isEnabled(),
                                 trayItem(*window, "Wiederherstellen1")->isEnabled()};
            },
            button);
        // The dialog runs modally inside this call; whenModal() inspects it and closes it.
        trayItem(*window, "Einstellungen1")->trigger();
        // A null QPointer shows that the dialog was deleted after its run.
        QVERIFY(dialog.isNull());  // freed
        QVERIFY(!switchDuring);
        QCOMPARE(panelDuring, QStringLiteral("Angehalten"));
        // While the dialog is open, settings and About are greyed in both menus and Restore too,
        // while command 98 stays enabled.
        QCOMPARE(entriesDuring, (QList<bool>{false, false, false, false, true, false}));
        // Whichever way the dialog ends, the switch and the run state come back on.
        QVERIFY(child<QCheckBox>(*window, "CheckBox2")->isChecked());
        QCOMPARE(window->panelText(StatusPanel::RunState), QStringLiteral("Gestartet"));
        for (quint32 command : {96u, 97u}) QVERIFY(window->windowMenuAction(command)->isEnabled());
        QVERIFY(trayItem(*window, "Einstellungen1")->isEnabled());
        QVERIFY(trayItem(*window, "imeServer1")->isEnabled());
    }

    void scheduleDialogOkStoresTheShowingPage() {
        auto window = makeWindow();
        whenModal(
            [](QWidget* modal) {
                // Page 2 is current when OK is pressed.
                modal->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(2);
            },
            QStringLiteral("OK"));
        window->verstecken(TTalvanirQuorvel::CmdSettings);
        QCOMPARE(window->scheduleRecord().SyncMode, 2);
    }

    void scheduleDialogRestoresAfterAnException() {
        writeIni("INetsynchro=1\n");
        auto window = makeWindow();
        // The runner throws in place of running the dialog.
        window->setDialogRunner([](QDialog&) -> int { throw std::runtime_error("dialog failed"); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, window->ShowScheduleDialog());
        // Activation and the entries are restored while the exception passes through.
        QVERIFY(child<QCheckBox>(*window, "CheckBox2")->isChecked());
        QCOMPARE(window->panelText(StatusPanel::RunState), QStringLiteral("Gestartet"));
        QVERIFY(window->windowMenuAction(96)->isEnabled());
        QVERIFY(window->windowMenuAction(97)->isEnabled());
        QVERIFY(trayItem(*window, "Einstellungen1")->isEnabled());
        QVERIFY(trayItem(*window, "imeServer1")->isEnabled());
        // No dialog is left among the window's children.
        QVERIFY(window->findChildren<QDialog*>().isEmpty());
    }

    void endingWhileTheScheduleDialogIsOpenStoresTheUsersSwitch() {
        writeIni("INetsynchro=1\n");
        auto window = makeWindow();
        window->setDialogRunner([&](QDialog&) {
            // The program is ended from inside the dialog run.
            trayItem(*window, "Programmbeenden1")->trigger();
            return 0;
        });
        window->ShowScheduleDialog();
        QVERIFY(window->hasClosed());
        // The saved switch is the user's 1, not the 0 it held while the dialog was open.
        QCOMPARE(readIni().value("INetsynchro"), QStringLiteral("1"));
    }

    void aboutBoxRoutes_data() {
        QTest::addColumn<QString>("route");
        QTest::newRow("command 96") << "96";
        QTest::newRow("tray item") << "tray";
        QTest::newRow("? button") << "button";
        QTest::newRow("F1") << "F1";
        QTest::newRow("Ctrl+F1") << "Ctrl+F1";
        QTest::newRow("Alt+Shift+F1") << "Alt+Shift+F1";
    }

    void aboutBoxRoutes() {
        QFETCH(QString, route);
        auto window = makeWindow();
        QPointer<QWidget> box;
        QList<bool> entriesDuring;
        bool referenceSet = false;
        whenModal(
            [&](QWidget* modal) {
                box = modal;
                // aboutBox() must return the box that is open.
                referenceSet = window->aboutBox() == modal;
                entriesDuring = {window->windowMenuAction(96)->isEnabled(),
                                 trayItem(*window, "imeServer1")->isEnabled(),
                                 window->windowMenuAction(97)->isEnabled(),
                                 trayItem(*window, "Einstellungen1")->isEnabled()};
            },
            QStringLiteral("OK"));
        // One row for each route to the About box: command 96, the tray entry, the ? button and F1
        // with any modifiers.
        if (route == "96") {
            window->verstecken(96);
        } else if (route == "tray") {
            trayItem(*window, "imeServer1")->trigger();
        } else if (route == "button") {
            QTest::mouseClick(child<QToolButton>(*window, "LMDCaptionButtons1Buttons1"),
                              Qt::LeftButton);
        } else {
            Qt::KeyboardModifiers mods;
            // The modifiers are read from the row's name.
            if (route.contains("Ctrl")) mods |= Qt::ControlModifier;
            if (route.contains("Alt")) mods |= Qt::AltModifier;
            if (route.contains("Shift")) mods |= Qt::ShiftModifier;
            // From whichever control, the key reaches the window.
            QTest::keyRelease(child<QWidget>(*window, "ServerComboBox"), Qt::Key_F1, mods);
        }
        QVERIFY(referenceSet);
        // While the box is open, only the About entries are greyed; the settings entries stay
        // enabled.
        QCOMPARE(entriesDuring, (QList<bool>{false, false, true, true}));
        // The box is deleted afterwards, and the window's reference to it is cleared.
        QVERIFY(box.isNull());
        QVERIFY(window->aboutBox() == nullptr);
        QVERIFY(window->windowMenuAction(96)->isEnabled());
        QVERIFY(trayItem(*window, "imeServer1")->isEnabled());
    }

    void otherKeysOpenNothing() {
        auto window = makeWindow();
        int runs = 0;
        // Counts dialog runs instead of showing any dialog.
        window->setDialogRunner([&](QDialog&) { return ++runs; });
        // F2 and Esc open nothing.
        QTest::keyRelease(window.get(), Qt::Key_F2);
        QTest::keyRelease(child<QWidget>(*window, "CheckBox1"), Qt::Key_Escape);
        QCOMPARE(runs, 0);
        // F1 released on a check box opens one dialog.
        QTest::keyRelease(child<QWidget>(*window, "CheckBox1"), Qt::Key_F1);
        QCOMPARE(runs, 1);
    }

    void aboutBoxRestoresAfterAnException() {
        auto window = makeWindow();
        window->setDialogRunner([](QDialog&) -> int { throw std::runtime_error("show failed"); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, window->ShowAboutBox());
        // The reference and the entries are reset even though showing the box threw.
        QVERIFY(window->aboutBox() == nullptr);
        QVERIFY(window->windowMenuAction(96)->isEnabled());
        QVERIFY(trayItem(*window, "imeServer1")->isEnabled());
        QVERIFY(window->findChildren<QDialog*>().isEmpty());
    }

    void screenshotShowsUmlauts() {
        auto window = makeWindow();
        // German texts need their umlauts in the window's font.
        const QFontMetrics metrics(window->font());
        // Each umlaut and ß must exist in the window's font.
        for (QChar c : QStringLiteral("ÄÖÜäöüß"))
            QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
        window->setPanelText(StatusPanel::Message, "Über Größe");
        const QImage shot = window->grab().toImage();
        QVERIFY(!shot.isNull());
        // TALVANIR_SCREENSHOT_DIR must name a writable folder, or the save fails the test.
        QVERIFY(shot.save(QStringLiteral(TALVANIR_SCREENSHOT_DIR "/talvanir-window.png")));
    }
};

QTEST_MAIN(TalvanirQuorvelTest)
#include "talvanirquorvel_test.moc"
