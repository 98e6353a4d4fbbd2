// The main window. The window system's own menu and caption bar cannot be extended on X11 or
// Wayland, so the commands 96..99 live in a menu of the window's own (right click, Alt+Space)
// and the two extra caption buttons in a slim strip above the 353 x 133 client area.
#include "talvanirquorvel.h"

#include <utility>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QToolButton>

#include "analogclock.h"
#include "app/about/aboutbox.h"
#include "closeboxonly.h"
#include "schedule/evaluate.h"
#include "schedule/setupdlg.h"
#include "secondtimer.h"
#include "settings/datetimetext.h"
#include "settings/settingsfile.h"
#include "statusbar.h"
#include "timepicker.h"

// Q_INIT_RESOURCE must be used outside any namespace; it keeps the linker from dropping the
// pictures out of the static library.
static void initTalvanirResources() { Q_INIT_RESOURCE(talvanir); }

namespace app {

namespace {

const QColor WindowColour(192, 220, 192);  // clMoneyGreen
const QString ProgramTitle = QStringLiteral("Talvanir");
const QString ProgramIcon = QStringLiteral(":/icons/talvanir.svg");
const QString TrayHint = QStringLiteral("Zeitsynchronisation");
const QString LastSyncHint = QStringLiteral("Talvanir: letzte Synchronisierung ");
constexpr int RunStatePanel = 0;
constexpr int MessagePanel = 1;
constexpr int LastSetPanel = 2;

// Public Time Protocol servers; the first is also the default of the settings file.
const QStringList PresetServers{
    QStringLiteral("time.nist.gov"),      QStringLiteral("time-a-g.nist.gov"),
    QStringLiteral("time-c-g.nist.gov"),  QStringLiteral("time-d-g.nist.gov"),
    QStringLiteral("time-b-b.nist.gov"),  QStringLiteral("time.inrim.it"),
    QStringLiteral("time-a-wwv.nist.gov")};
constexpr int ServerMaxLength = 255;
constexpr int PortMaxLength = 5;

// MS Sans Serif 8 pt where it exists, else the desktop's sans-serif at 8 pt.
QFont windowFont() {
    const QString classic = QStringLiteral("MS Sans Serif");
    QFont font(QFontDatabase::hasFamily(classic) ? classic : QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

QString refusalText(timesync::SetClockStatus status) {
    switch (status) {
        case timesync::SetClockStatus::NoPermission:
            return QStringLiteral("Keine Berechtigung zum Stellen der Uhr");
        case timesync::SetClockStatus::AutomaticSyncActive:
            return QStringLiteral("Automatische Zeitsynchronisation des Systems ist aktiv");
        case timesync::SetClockStatus::Ok:
        case timesync::SetClockStatus::Failed:
            break;
    }
    return QStringLiteral("Uhr konnte nicht gestellt werden");
}

// Modal to the main window only: the window takes no input meanwhile, while the tray icon and
// its menu, windows of their own, stay usable (to end the program, for instance).
int runModal(QDialog& dialog) {
    dialog.setWindowModality(Qt::WindowModal);
    return dialog.exec();
}

template <typename Widget>
Widget* place(Widget* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

}  // namespace

TTalvanirQuorvel::TTalvanirQuorvel(timesync::LocalClock& clock, timesync::Network& network,
                                   std::function<bool()> trayAvailable, QWidget* parent)
    : QWidget(parent),
      m_clock(clock),
      m_network(network),
      m_trayAvailable(std::move(trayAvailable)),
      m_regional(settings::RegionalSettings::FromUserLocale()),
      m_runDialog(&runModal) {
    initTalvanirResources();
    setObjectName(QStringLiteral("TalvanirQuorvel"));
    // A tool window has no taskbar entry; without a notification area the window must keep one,
    // since minimising is then the only way to put it aside.
    const bool toolWindow = this->trayAvailable();
    if (toolWindow)
        setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    else
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowCloseButtonHint);
    setWindowTitle(ProgramTitle);
    setWindowIcon(QIcon(ProgramIcon));
    setFixedSize(ClientWidth, CaptionStripHeight + ClientHeight);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, WindowColour);
    setPalette(colours);
    setAutoFillBackground(true);
    setFont(windowFont());

    createControls();
    createCaptionButtons();
    createWindowMenu();
    createTrayIcon();
    arrangeTabOrder();

    Timer1 = new SecondTimer(m_clock, QStringLiteral("Timer1"), this);
    connect(Timer1, &SecondTimer::tick, this, &TTalvanirQuorvel::Timer1Timer);
    // The same tick moves the clock's hands: one wake-up a second for both, painted at once
    // rather than through a posted update request. A face that is not on the screen is not
    // painted (repaint() does nothing then); it shows the time when it is shown again.
    connect(Timer1, &SecondTimer::tick, LMDClock1, qOverload<>(&QWidget::repaint));

    installEventFilter(this);
    for (QWidget* control : findChildren<QWidget*>()) control->installEventFilter(this);

    if (toolWindow) keepCloseBoxOnly(*this);  // before the settings first show the window
    FormCreate();
    Timer1->start();
}

TTalvanirQuorvel::~TTalvanirQuorvel() { FormDestroy(); }

void TTalvanirQuorvel::createControls() {
    m_client = place(new QWidget(this), "ClientArea",
                     QRect(0, CaptionStripHeight, ClientWidth, ClientHeight));

    LMDClock1 = place(new AnalogClock(m_clock, m_client), "LMDClock1", QRect(0, 0, 105, 89));
    CheckBox2 = place(new QCheckBox(QStringLiteral("Talvanir Aktivieren"), m_client), "CheckBox2",
                      QRect(112, 0, 121, 17));
    CheckBox1 = place(new QCheckBox(QStringLiteral("UTC verwenden"), m_client), "CheckBox1",
                      QRect(240, 0, 105, 17));
    CheckBox3 = place(new QCheckBox(QStringLiteral("Winter / Sommer Zeit automatisch"), m_client),
                      "CheckBox3", QRect(113, 16, 216, 17));
    Label3 = place(new QLabel(QStringLiteral("Offset: St:Min:Sek.:"), m_client), "Label3",
                   QRect(176, 40, 92, 13));
    DateTimePicker1 = place(new TimePicker(m_client), "DateTimePicker1", QRect(272, 40, 73, 21));
    Label1 = place(new QLabel(QStringLiteral("TimeServer im Internet / Intranet"), m_client),
                   "Label1", QRect(112, 64, 153, 13));
    Label2 = place(new QLabel(QStringLiteral("Port"), m_client), "Label2", QRect(280, 64, 19, 13));

    ServerComboBox = place(new QComboBox(m_client), "ServerComboBox", QRect(112, 82, 161, 21));
    ServerComboBox->setEditable(true);
    ServerComboBox->setInsertPolicy(QComboBox::NoInsert);
    ServerComboBox->addItems(PresetServers);
    ServerComboBox->lineEdit()->setMaxLength(ServerMaxLength);
    ServerComboBox->setEditText(PresetServers.front());

    ComboBox1 = place(new QComboBox(m_client), "ComboBox1", QRect(280, 82, 65, 21));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItems({QStringLiteral("37"), QStringLiteral("4037")});
    ComboBox1->lineEdit()->setMaxLength(PortMaxLength);
    ComboBox1->setEditText(QStringLiteral("37"));

    StatusBar1 = place(new StatusBar(m_client), "StatusBar1", QRect(0, 112, ClientWidth, 21));

    fitLabels();
    connect(CheckBox2, &QCheckBox::toggled, this, &TTalvanirQuorvel::CheckBox2Click);
}

// The labels size themselves to their text, as the designer's labels did. The designed sizes fit
// MS Sans Serif; a wider desktop font grows them: the offset caption toward the left, so that it
// still ends beside its picker, and the server caption to the right, moving "Port" along if the
// two would meet.
void TTalvanirQuorvel::fitLabels() {
    constexpr int Gap = 4;
    auto textWidth = [](const QLabel* label) {
        return label->fontMetrics().horizontalAdvance(label->text()) + 1;
    };
    const int offsetEnd = Label3->x() + Label3->width();
    const int offsetWidth = textWidth(Label3);
    Label3->setGeometry(offsetEnd - offsetWidth, Label3->y(), offsetWidth, Label3->height());
    Label1->resize(textWidth(Label1), Label1->height());
    Label2->resize(textWidth(Label2), Label2->height());
    if (Label1->geometry().right() + Gap >= Label2->x())
        Label2->move(Label1->geometry().right() + Gap + 1, Label2->y());
}

void TTalvanirQuorvel::createCaptionButtons() {
    auto* strip = place(new QWidget(this), "LMDCaptionButtons1",
                        QRect(0, 0, ClientWidth, CaptionStripHeight));
    QFont bold = windowFont();
    bold.setBold(true);
    auto makeButton = [&](const char* name, int left, const QString& hint) {
        auto* button = place(new QToolButton(strip), name, QRect(left, 1, 17, 15));
        button->setFont(bold);
        button->setToolTip(hint);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    m_hideButton = makeButton("LMDCaptionButtons1Buttons0", ClientWidth - 40,
                              QStringLiteral("Programm verstecken"));
    m_hideButton->setArrowType(Qt::DownArrow);
    m_aboutButton =
        makeButton("LMDCaptionButtons1Buttons1", ClientWidth - 21, QStringLiteral("Programminfo"));
    m_aboutButton->setText(QStringLiteral("?"));
    connect(m_hideButton, &QToolButton::clicked, this,
            &TTalvanirQuorvel::LMDCaptionButtons1Buttons0Click);
    connect(m_aboutButton, &QToolButton::clicked, this,
            &TTalvanirQuorvel::LMDCaptionButtons1Buttons1Click);

    auto* line = place(new QFrame(strip), "CaptionStripLine",
                       QRect(0, CaptionStripHeight - 1, ClientWidth, 1));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
}

void TTalvanirQuorvel::createWindowMenu() {
    m_windowMenu = new QMenu(this);
    m_windowMenu->setObjectName(QStringLiteral("WindowMenu"));
    auto add = [&](quint32 command, const char* name, const QString& text, const char* picture) {
        QAction* action = m_windowMenu->addAction(QIcon(QString::fromLatin1(picture)), text);
        action->setObjectName(QString::fromLatin1(name));
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { verstecken(command); });
        m_commands[command] = action;
    };
    m_windowMenu->addSeparator();
    add(CmdAbout, "CmdAbout", QStringLiteral("Über..."), ":/icons/frage.svg");
    add(CmdSettings, "CmdSettings", QStringLiteral("Einstellungen"), ":/icons/setup2.svg");
    add(CmdSynchronize, "CmdSynchronize", QStringLiteral("Datum Uhrzeit synchronisieren"),
        ":/icons/synch.svg");
    m_windowMenu->addSeparator();
    add(CmdHide, "CmdHide", QStringLiteral("Programm verstecken"), ":/icons/hide.svg");

    auto* opener = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(opener, &QShortcut::activated, this,
            [this] { m_windowMenu->popup(mapToGlobal(QPoint(0, 0))); });
}

void TTalvanirQuorvel::createTrayIcon() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto add = [&](const char* name, const QString& text, const char* picture,
                   void (TTalvanirQuorvel::*handler)()) {
        QAction* action = PopupMenu1->addAction(QIcon(QString::fromLatin1(picture)), text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    imeServer1 = add("imeServer1", QStringLiteral("Über Talvanir"), ":/icons/frage.svg",
                     &TTalvanirQuorvel::imeServer1Click);
    Einstellungen1 = add("Einstellungen1", QStringLiteral("Einstellungen"), ":/icons/setup2.svg",
                         &TTalvanirQuorvel::Einstellungen1Click);
    Wiederherstellen1 = add("Wiederherstellen1", QStringLiteral("Wiederherstellen"),
                            ":/icons/restore.svg", &TTalvanirQuorvel::Wiederherstellen1Click);
    DatumUhrzeitsynchronisieren1 =
        add("DatumUhrzeitsynchronisieren1", QStringLiteral("Datum Uhrzeit synchronisieren"),
            ":/icons/synch.svg", &TTalvanirQuorvel::DatumUhrzeitsynchronisieren1Click);
    Programmbeenden1 = add("Programmbeenden1", QStringLiteral("Programm beenden"),
                           ":/icons/quit.svg", &TTalvanirQuorvel::Programmbeenden1Click);

    m_trayIcon = new QSystemTrayIcon(QIcon(ProgramIcon), this);
    m_trayIcon->setObjectName(QStringLiteral("LMDTrayIcon1"));
    m_trayIcon->setToolTip(TrayHint);
    m_trayIcon->setContextMenu(PopupMenu1);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) LMDTrayIcon1DblClick();
            });
}

void TTalvanirQuorvel::arrangeTabOrder() {
    QWidget::setTabOrder(ServerComboBox, CheckBox2);
    QWidget::setTabOrder(CheckBox2, ComboBox1);
    QWidget::setTabOrder(ComboBox1, CheckBox1);
    QWidget::setTabOrder(CheckBox1, DateTimePicker1);
    QWidget::setTabOrder(DateTimePicker1, CheckBox3);
}

// ---- creation, painting, shutdown ----

void TTalvanirQuorvel::FormCreate() {
    m_state = schedule::SchedulerState{};
    m_lastActive = false;
    m_settingsSaved = false;
    m_trayIcon->show();  // appears once a notification area exists
    LoadSettings();
    const int panelWidth = statusPanelWidth(frameGeometry().width());
    StatusBar1->setPanelWidth(0, panelWidth);
    StatusBar1->setPanelWidth(1, panelWidth);
    // The menu pictures and the window menu's commands were set up with the window.
    applyActivationDisplay(CheckBox2->isChecked());
}

void TTalvanirQuorvel::FormPaint() {
    const int panelWidth = statusPanelWidth(frameGeometry().width());
    StatusBar1->setPanelWidth(0, panelWidth);
    StatusBar1->setPanelWidth(1, panelWidth);
}

void TTalvanirQuorvel::FormCloseQuery() {
    if (!m_settingsSaved) SaveSettings();
}

void TTalvanirQuorvel::FormClose() {
    // A save that the close query just had refused would be refused again, with a second box.
    if (!m_lastSaveFailed) SaveSettings();
    // The menu pictures are resources of the program and need no releasing.
}

void TTalvanirQuorvel::FormDestroy() {
    if (!m_settingsSaved) SaveSettings();
}

void TTalvanirQuorvel::closeEvent(QCloseEvent* event) {
    event->accept();
    if (m_closed) return;
    m_lastSaveFailed = false;
    FormCloseQuery();
    FormClose();
    // A refused write has been shown to the user; the close goes on and the program ends.
    m_closed = true;
    emit closed();
}

void TTalvanirQuorvel::paintEvent(QPaintEvent* event) {
    FormPaint();
    QWidget::paintEvent(event);
}

// ---- visibility ----

void TTalvanirQuorvel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) FormHide();  // minimising is no change of visibility
}

void TTalvanirQuorvel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TTalvanirQuorvel::FormHide() {
    m_commands.at(CmdHide)->setEnabled(false);
    Wiederherstellen1->setEnabled(true);
}

void TTalvanirQuorvel::FormShow() {
    m_commands.at(CmdHide)->setEnabled(true);
    Wiederherstellen1->setEnabled(false);
}

bool TTalvanirQuorvel::trayAvailable() const {
    return m_trayAvailable ? m_trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

void TTalvanirQuorvel::hideWindow() {
    // Without a notification area a hidden window could not be brought back.
    if (trayAvailable())
        hide();
    else
        showMinimized();
}

void TTalvanirQuorvel::bringToFront() {
    show();
    raise();
    activateWindow();
}

// ---- commands ----

void TTalvanirQuorvel::verstecken(quint32 command) {
    switch (command) {
        case CmdAbout:
            ShowAboutBox();
            break;
        case CmdSettings:
            ShowScheduleDialog();
            break;
        case CmdSynchronize:
            SynchronizeNow();
            break;
        case CmdHide:
            hideWindow();
            break;
        case CmdClose:
            close();
            break;
        default:
            break;  // the window system handles its own commands
    }
}

void TTalvanirQuorvel::imeServer1Click() { ShowAboutBox(); }
void TTalvanirQuorvel::Einstellungen1Click() { ShowScheduleDialog(); }
void TTalvanirQuorvel::DatumUhrzeitsynchronisieren1Click() { SynchronizeNow(); }
void TTalvanirQuorvel::Programmbeenden1Click() { close(); }
void TTalvanirQuorvel::LMDCaptionButtons1Buttons0Click() { hideWindow(); }
void TTalvanirQuorvel::LMDCaptionButtons1Buttons1Click() { ShowAboutBox(); }

void TTalvanirQuorvel::Wiederherstellen1Click() {
    bringToFront();
    repaint();
}

void TTalvanirQuorvel::LMDTrayIcon1DblClick() {
    bringToFront();
    if (isMinimized()) showNormal();
    repaint();
}

void TTalvanirQuorvel::FormKeyUp(int key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_F1) ShowAboutBox();
}

// Key preview: a key released on the window or on any of its controls comes here first. F1 is
// taken here; other keys go on to the control.
bool TTalvanirQuorvel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyRelease) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat()) return false;
    FormKeyUp(key->key(), key->modifiers());
    return key->key() == Qt::Key_F1;
}

void TTalvanirQuorvel::contextMenuEvent(QContextMenuEvent* event) {
    m_windowMenu->popup(event->globalPos());
}

QAction* TTalvanirQuorvel::windowMenuAction(quint32 command) const {
    const auto found = m_commands.find(command);
    return found == m_commands.end() ? nullptr : found->second;
}

void TTalvanirQuorvel::setDialogRunner(DialogRunner runner) {
    m_runDialog = runner ? std::move(runner) : DialogRunner(&runModal);
}

// ---- activation switch and tick ----

void TTalvanirQuorvel::CheckBox2Click() {
    const bool active = CheckBox2->isChecked();
    if (active == m_lastActive) return;
    m_lastActive = active;
    applyActivationDisplay(active);
}

void TTalvanirQuorvel::applyActivationDisplay(bool active) {
    StatusBar1->setPanelText(RunStatePanel,
                             active ? QStringLiteral("Gestartet") : QStringLiteral("Angehalten"));
    for (QWidget* locked :
         {static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(DateTimePicker1),
          static_cast<QWidget*>(ServerComboBox), static_cast<QWidget*>(ComboBox1)})
        locked->setEnabled(!active);
}

void TTalvanirQuorvel::Timer1Timer() {
    const schedule::TickOutcome outcome =
        schedule::EvaluateSchedule(m_clock.now(), CheckBox2->isChecked(), m_record, m_state);
    m_state = outcome.state;
    // Never synchronise inside the tick: the command is queued like a posted message.
    if (outcome.trigger)
        QMetaObject::invokeMethod(
            this, [this] { verstecken(CmdSynchronize); }, Qt::QueuedConnection);
}

// ---- synchronisation ----

void TTalvanirQuorvel::SynchronizeNow() {
    timesync::SynchronizeNow(
        m_network, *this, [this](const timesync::TimeReply& bytes) { ApplyReceivedTime(bytes); });
}

void TTalvanirQuorvel::ApplyReceivedTime(const timesync::TimeReply& bytes) {
    timesync::CorrectionSettings correction;
    correction.useUtc = CheckBox1->isChecked();
    correction.summerTimeAuto = CheckBox3->isChecked();
    correction.offset = DateTimePicker1->value();
    const timesync::ApplyResult result = timesync::ApplyReceivedTime(bytes, correction, m_clock);
    if (!result.reachedClockSetting()) return;
    SetClockAndReport(result);
    m_state.SyncDone = true;
}

void TTalvanirQuorvel::SetClockAndReport(const timesync::ApplyResult& result) {
    if (result.outcome != timesync::ApplyOutcome::ClockSet) {
        // Panel 2 and the tray hint keep the time of the last real setting.
        setPanelText(MessagePanel, refusalText(result.setResult.status).toStdString());
        return;
    }
    const QString time = QString::fromStdString(settings::FormatSyncTime(result.time, m_regional));
    setPanelText(MessagePanel, "OK: ");
    StatusBar1->setPanelText(LastSetPanel, time);
    m_trayIcon->setToolTip(LastSyncHint + time);
}

QString TTalvanirQuorvel::panelText(int panel) const { return StatusBar1->panelText(panel); }

void TTalvanirQuorvel::setPanelText(int panel, const std::string& text) {
    StatusBar1->setPanelText(panel, QString::fromStdString(text));
    // The exchange blocks the event loop; show each stage as it comes.
    if (StatusBar1->isVisible()) StatusBar1->repaint();
}

std::string TTalvanirQuorvel::serverText() { return ServerComboBox->currentText().toStdString(); }

void TTalvanirQuorvel::setServerText(const std::string& text) {
    ServerComboBox->setEditText(QString::fromStdString(text));
}

std::string TTalvanirQuorvel::portText() { return ComboBox1->currentText().toStdString(); }

void TTalvanirQuorvel::setPortText(const std::string& text) {
    ComboBox1->setEditText(QString::fromStdString(text));
}

void TTalvanirQuorvel::repaintNow() { repaint(); }

void TTalvanirQuorvel::setSynchronizeEnabled(bool enabled) {
    m_commands.at(CmdSynchronize)->setEnabled(enabled);
    DatumUhrzeitsynchronisieren1->setEnabled(enabled);
}

// ---- dialogs ----

void TTalvanirQuorvel::ShowAboutBox() {
    QAction* about = m_commands.at(CmdAbout);
    const auto restore = qScopeGuard([this, about] {
        delete m_aboutBox;
        imeServer1->setEnabled(true);
        about->setEnabled(true);
        m_aboutBox = nullptr;
    });
    m_aboutBox = new TAboutBox(this);
    keepCloseBoxOnly(*m_aboutBox);
    about->setEnabled(false);
    imeServer1->setEnabled(false);
    m_runDialog(*m_aboutBox);
}

void TTalvanirQuorvel::ShowScheduleDialog() {
    auto dialog = std::make_unique<schedule::TTSetupdlg>(m_record, this);
    keepCloseBoxOnly(*dialog);
    m_rememberedActive = CheckBox2->isChecked();
    m_scheduleDialogOpen = true;
    QAction* settingsCommand = m_commands.at(CmdSettings);
    QAction* aboutCommand = m_commands.at(CmdAbout);
    const auto restore = qScopeGuard([&] {
        dialog.reset();
        Einstellungen1->setEnabled(true);
        imeServer1->setEnabled(true);
        settingsCommand->setEnabled(true);
        aboutCommand->setEnabled(true);
        m_scheduleDialogOpen = false;
        CheckBox2->setChecked(m_rememberedActive);
    });
    CheckBox2->setChecked(false);
    settingsCommand->setEnabled(false);
    aboutCommand->setEnabled(false);
    Einstellungen1->setEnabled(false);
    imeServer1->setEnabled(false);
    m_runDialog(*dialog);
}

// ---- settings ----

void TTalvanirQuorvel::LoadSettings() {
    const settings::LoadResult loaded = settings::LoadSettingsFile(
        settings::SettingsFilePath(), m_regional, m_clock.now().fields().year);
    const settings::StoredSettings& stored = loaded.values;
    ServerComboBox->setEditText(QString::fromStdString(stored.Server));
    ComboBox1->setEditText(QString::fromStdString(stored.Port));
    m_lastActive = stored.INetsynchro;  // first, so that the switch's handler does nothing
    CheckBox2->setChecked(stored.INetsynchro);
    CheckBox1->setChecked(stored.UTC);
    CheckBox3->setChecked(stored.WST);
    m_lastActive = CheckBox2->isChecked();
    DateTimePicker1->setValue(stored.Offset);
    // Without a notification area a hidden window could not be brought back.
    if (stored.Minimiert || !trayAvailable())
        bringToFront();
    else
        hide();
    m_record = stored.schedule;
    for (const std::string& error : loaded.errors) showError(error);
}

void TTalvanirQuorvel::SaveSettings() {
    m_settingsSaved = true;
    settings::StoredSettings values;
    values.Server = ServerComboBox->currentText().toStdString();
    values.Port = ComboBox1->currentText().toStdString();
    // The schedule dialog switches the activation off only while it is open; the user's own
    // choice is what is kept.
    values.INetsynchro = m_scheduleDialogOpen ? m_rememberedActive : CheckBox2->isChecked();
    values.UTC = CheckBox1->isChecked();
    values.WST = CheckBox3->isChecked();
    values.Offset = DateTimePicker1->value();
    values.Minimiert = isVisible();
    values.schedule = m_record;
    const std::optional<std::string> error =
        settings::SaveSettingsFile(settings::SettingsFilePath(), values, m_regional);
    m_lastSaveFailed = error.has_value();
    if (error) showError(*error);
}

void TTalvanirQuorvel::showError(const std::string& message) {
    QString text = QString::fromStdString(message);
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    QMessageBox::critical(isVisible() ? this : nullptr, ProgramTitle, text);
}

}  // namespace app
