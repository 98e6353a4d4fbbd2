// The main window's behaviour: creation, painting and shutdown, the visibility bookkeeping, the
// commands, the activation switch and the tick, the synchronisation's view, the dialogs, and the
// mapping between the controls and the settings file. Its widgets are built in
// talvanirquorvelcontrols.cpp.
#include "forms/talvanirquorvel.h"

#include <utility>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSystemTrayIcon>

#include "forms/aboutbox.h"
#include "forms/setupdlg.h"
#include "forms/synclog.h"
#include "schedule/evaluate.h"
#include "settings/datetimetext.h"
#include "settings/settingsfile.h"
#include "sync/synctexts.h"
#include "widgets/closeboxonly.h"
#include "widgets/statusbar.h"
#include "widgets/timepicker.h"
#include "widgets/typinglimit.h"

namespace forms {

using timesync::StatusPanel;

namespace {

QString qtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What a save stores for a text box: the bytes loaded for it while it still shows what they were
// shown as, otherwise its text.
std::string textToStore(const QComboBox& box, const std::string& loaded, const QString& shown) {
    const QString text = box.currentText();
    return text == shown ? loaded : text.toStdString();
}

}  // namespace

// Modal to the main window only: the window takes no input meanwhile, while the tray icon and
// its menu, windows of their own, stay usable (to end the program, for instance).
int TTalvanirQuorvel::runModal(QDialog& dialog) {
    dialog.setWindowModality(Qt::WindowModal);
    return dialog.exec();
}

TTalvanirQuorvel::~TTalvanirQuorvel() { FormDestroy(); }

// ---- creation, painting, shutdown ----

void TTalvanirQuorvel::FormCreate() {
    m_state = schedule::SchedulerState{};
    m_lastActive = false;
    m_settingsSaved = false;
    m_trayIcon->show();  // appears once a notification area exists
    LoadSettings();
    const int panelWidth = widgets::statusPanelWidth(frameGeometry().width());
    StatusBar1->setPanelWidth(0, panelWidth);
    StatusBar1->setPanelWidth(1, panelWidth);
    // The menu pictures and the window menu's commands were set up with the window.
    applyActivationDisplay(CheckBox2->isChecked());
}

void TTalvanirQuorvel::FormPaint() {
    const int panelWidth = widgets::statusPanelWidth(frameGeometry().width());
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
    m_shownChoice = false;
    m_userChoseVisibility = true;
    // Without a notification area a hidden window could not be brought back.
    if (trayAvailable())
        hide();
    else
        showMinimized();
}

// The notification area may come after the program (a login's autostart often starts it before
// the panel) and may go away and come back (the panel crashed or was restarted). Without it the
// window stays within reach; with it the window is where the user chose.
void TTalvanirQuorvel::watchNotificationArea() {
    if (m_trayWatches < kTrayGraceWatches) ++m_trayWatches;
    const bool present = trayAvailable();
    if (present == m_trayPresent) return;
    m_trayPresent = present;
    useWindowKind(present);
    if (!present) {
        if (!isVisible() || isMinimized()) bringToFront();
        return;
    }
    // The icon is back by itself. An area that comes for the first time within the first
    // minute takes a window that was stored hidden and that the user has not shown or hidden.
    const bool late = !m_traySeen && m_trayWatches < kTrayGraceWatches;
    m_traySeen = true;
    if (late && !m_shownChoice && !m_userChoseVisibility) hide();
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
        case kCmdClose:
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
    m_shownChoice = true;
    m_userChoseVisibility = true;
    bringToFront();
    repaint();
}

void TTalvanirQuorvel::LMDTrayIcon1DblClick() {
    m_shownChoice = true;
    m_userChoseVisibility = true;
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
    setPanel(StatusPanel::RunState,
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
    // Never synchronise inside the tick: the command is queued like a posted message, marked as
    // the schedule's, whose synchronisation never has the user asked for anything.
    if (outcome.trigger)
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QScopedValueRollback scheduled(m_scheduledCommand, true);
                verstecken(CmdSynchronize);
            },
            Qt::QueuedConnection);
}

// ---- synchronisation ----

void TTalvanirQuorvel::SynchronizeNow() {
    // One at a time; a command that comes meanwhile is dropped, not kept for later.
    if (synchronizing()) return;
    m_syncInteraction =
        m_scheduledCommand ? timesync::Interaction::None : timesync::Interaction::Allowed;
    (void)m_exchange.start(m_network, *this,
                           [this](const timesync::TimeReply& bytes) { ApplyReceivedTime(bytes); },
                           {});
}

void TTalvanirQuorvel::ApplyReceivedTime(const timesync::TimeReply& bytes) {
    timesync::CorrectionSettings correction;
    correction.useUtc = CheckBox1->isChecked();
    correction.summerTimeAuto = CheckBox3->isChecked();
    correction.offset = DateTimePicker1->value();
    // The system may have to be asked, and may ask the user: the command stays greyed until
    // the answer is in.
    m_clockRequestPending = true;
    showSynchronizeEnabled();
    timesync::requestReceivedTime(bytes, correction, m_clock, m_syncInteraction,
                                  [window = QPointer(this)](const timesync::ApplyResult& result) {
                                      if (window) window->clockAnswered(result);
                                  });
}

void TTalvanirQuorvel::clockAnswered(const timesync::ApplyResult& result) {
    m_clockRequestPending = false;
    if (result.reachedClockSetting()) {
        SetClockAndReport(result);
        m_state.SyncDone = true;
    } else {
        synclog::replyDropped(result);
    }
    showSynchronizeEnabled();
}

void TTalvanirQuorvel::SetClockAndReport(const timesync::ApplyResult& result) {
    if (result.outcome != timesync::ApplyOutcome::ClockSet) {
        // Panel 2 and the tray hint keep the time of the last real setting. The system's reason
        // goes beside the text, in the panel's tooltip.
        const std::string_view text = timesync::refusalText(result.setResult.status);
        StatusBar1->setPanelText(static_cast<int>(StatusPanel::Message), qtText(text),
                                 QString::fromStdString(result.setResult.detail));
        synclog::clockRefused(text, result.setResult.detail);
        return;
    }
    const QString time = QString::fromStdString(settings::formatSyncTime(result.time, m_regional));
    synclog::clockSet(ServerComboBox->currentText(), time, result.stepSeconds);
    setPanelText(StatusPanel::Message, timesync::synctext::kClockSet);
    setPanel(StatusPanel::LastSet, time);
    m_trayIcon->setToolTip(qtText(timesync::synctext::kLastSyncHint) + time);
}

QString TTalvanirQuorvel::panelText(StatusPanel panel) const {
    return StatusBar1->panelText(static_cast<int>(panel));
}

void TTalvanirQuorvel::setPanel(StatusPanel panel, const QString& text) {
    StatusBar1->setPanelText(static_cast<int>(panel), text);
}

void TTalvanirQuorvel::setPanelText(StatusPanel panel, std::string_view text) {
    setPanel(panel, qtText(text));
    if (panel == StatusPanel::Message && timesync::isExchangeFailure(text))
        synclog::exchangeFailed(ServerComboBox->currentText(), text);
}

std::string TTalvanirQuorvel::serverText() { return ServerComboBox->currentText().toStdString(); }

void TTalvanirQuorvel::setServerText(const std::string& text) {
    widgets::setWholeEditText(*ServerComboBox, QString::fromStdString(text));
}

std::string TTalvanirQuorvel::portText() { return ComboBox1->currentText().toStdString(); }

void TTalvanirQuorvel::setPortText(const std::string& text) {
    widgets::setWholeEditText(*ComboBox1, QString::fromStdString(text));
}

void TTalvanirQuorvel::repaintNow() { repaint(); }

void TTalvanirQuorvel::setSynchronizeEnabled(bool enabled) {
    m_exchangeGreyed = !enabled;
    showSynchronizeEnabled();
}

void TTalvanirQuorvel::showSynchronizeEnabled() {
    const bool enabled = !m_exchangeGreyed && !m_clockRequestPending;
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
    widgets::keepCloseBoxOnly(*m_aboutBox);
    about->setEnabled(false);
    imeServer1->setEnabled(false);
    m_runDialog(*m_aboutBox);
}

void TTalvanirQuorvel::ShowScheduleDialog() {
    auto dialog = std::make_unique<TTSetupdlg>(m_record, this);
    widgets::keepCloseBoxOnly(*dialog);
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
    const settings::LoadResult loaded = settings::loadSettingsFile(
        settings::settingsFilePath(), m_regional, m_clock.now().fields().year);
    const settings::StoredSettings& stored = loaded.values;
    // Whole, however long: the boxes' limits are for typing.
    widgets::setWholeEditText(*ServerComboBox, qtText(stored.Server));
    m_loadedServer = stored.Server;
    m_shownServer = ServerComboBox->currentText();
    widgets::setWholeEditText(*ComboBox1, qtText(stored.Port));
    m_loadedPort = stored.Port;
    m_shownPort = ComboBox1->currentText();
    m_lastActive = stored.INetsynchro;  // first, so that the switch's handler does nothing
    CheckBox2->setChecked(stored.INetsynchro);
    CheckBox1->setChecked(stored.UTC);
    CheckBox3->setChecked(stored.WST);
    m_lastActive = CheckBox2->isChecked();
    DateTimePicker1->setValue(stored.Offset);
    // Without a notification area a hidden window could not be brought back.
    m_shownChoice = stored.Minimiert;
    m_userChoseVisibility = false;
    if (stored.Minimiert || !trayAvailable())
        bringToFront();
    else
        hide();
    m_record = stored.schedule;
    for (const std::string& error : loaded.errors) {
        synclog::settingsNotReadable(error);
        showError(error);
    }
}

void TTalvanirQuorvel::SaveSettings() {
    m_settingsSaved = true;
    settings::StoredSettings values;
    values.Server = textToStore(*ServerComboBox, m_loadedServer, m_shownServer);
    values.Port = textToStore(*ComboBox1, m_loadedPort, m_shownPort);
    // The schedule dialog switches the activation off only while it is open; the user's own
    // choice is what is kept.
    values.INetsynchro = m_scheduleDialogOpen ? m_rememberedActive : CheckBox2->isChecked();
    values.UTC = CheckBox1->isChecked();
    values.WST = CheckBox3->isChecked();
    values.Offset = DateTimePicker1->value();
    // The user's choice: a window shown only for want of a notification area stays "hidden".
    values.Minimiert = m_shownChoice;
    values.schedule = m_record;
    const settings::WriteResult saved =
        settings::saveSettingsFile(settings::settingsFilePath(), values, m_regional);
    m_lastSaveFailed = !saved.ok();
    if (!saved.ok()) {
        synclog::settingsNotWritable(saved.error);
        showError(saved.error);
    }
}

void TTalvanirQuorvel::showError(const std::string& message) {
    QString text = QString::fromStdString(message);
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    QMessageBox::critical(isVisible() ? this : nullptr, windowTitle(), text);
}

}  // namespace forms
