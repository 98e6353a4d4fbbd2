// The main window TTalvanirQuorvel: the clock face, the connection settings, the activation
// switch and the three-panel status bar; the window menu with commands 96 to 99, the tray icon
// with its pop-up menu, the two caption-button stand-ins and F1; the one-second tick; loading and
// saving the settings; and the synchronisation's view. It owns the schedule record and the
// scheduler state. Handlers keep the names the original form gave them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QWidget>

#include "schedule/schedulerecord.h"
#include "settings/regional.h"
#include "sync/correction.h"
#include "sync/exchange.h"
#include "sync/exchangeworker.h"
#include "sync/localclock.h"
#include "sync/network.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QToolButton;

namespace widgets {
class AnalogClock;
class SecondTimer;
class StatusBar;
class TimePicker;
}  // namespace widgets

namespace forms {

class TAboutBox;

class TTalvanirQuorvel : public QWidget, public timesync::SyncView {
    Q_OBJECT

public:
    // Commands of the window menu, the values the original's system menu used.
    static constexpr quint32 CmdAbout = 96;
    static constexpr quint32 CmdSettings = 97;
    static constexpr quint32 CmdSynchronize = 98;
    static constexpr quint32 CmdHide = 99;
    static constexpr quint32 kCmdClose = 0xF060;  // the system's close command

    static constexpr int kClientWidth = 353;
    static constexpr int kClientHeight = 133;
    static constexpr int kCaptionStripHeight = 18;  // holds the two caption-button stand-ins

    // Shows a dialog modally and returns its result; modal to the main window unless a test
    // replaces it.
    using DialogRunner = std::function<int(QDialog&)>;

    // Builds the window and runs the creation step (FormCreate): the tray icon, the settings
    // (which show or hide the window), the panel widths, the activation display, the tick.
    // `trayAvailable` tells whether the desktop has a notification area (asked of
    // QSystemTrayIcon when empty). The clock must outlive the window; the network is shared
    // with the synchronisation's worker thread, which may outlive the window.
    TTalvanirQuorvel(timesync::LocalClock& clock, std::shared_ptr<timesync::Network> network,
                     std::function<bool()> trayAvailable = {}, QWidget* parent = nullptr);
    // Runs FormDestroy: saves the settings unless a save ran already.
    ~TTalvanirQuorvel() override;

    // Form events.
    void FormCreate();
    void FormPaint();
    void FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void FormHide();
    void FormShow();
    // F1 (Qt::Key_F1, the original's key code 112) opens the About box; modifiers are ignored.
    void FormKeyUp(int key, Qt::KeyboardModifiers shift);

    // The activation switch changed state (by the user or by program code).
    void CheckBox2Click();
    // One tick of Timer1: evaluate the schedule; on a trigger queue command 98.
    void Timer1Timer();
    // The window menu's commands 96..99 and the close command; any other value does nothing.
    void verstecken(quint32 command);

    // Tray menu, tray icon and caption buttons.
    void imeServer1Click();
    void Einstellungen1Click();
    void Wiederherstellen1Click();
    void DatumUhrzeitsynchronisieren1Click();
    void Programmbeenden1Click();
    void LMDTrayIcon1DblClick();
    void LMDCaptionButtons1Buttons0Click();
    void LMDCaptionButtons1Buttons1Click();
    // Once a second: follows the notification area coming, going and coming back.
    void watchNotificationArea();

    // Starts one synchronisation with this window as its view and returns at once: the
    // exchange waits on a worker thread and reports here through the event loop. Does nothing
    // while a synchronisation runs or its clock setting waits for an answer.
    void SynchronizeNow();
    // Corrects the four received bytes and asks for the clock to be set; the report follows
    // when the clock has answered.
    void ApplyReceivedTime(const timesync::TimeReply& bytes);
    // Reports a pass that reached the clock setting: the new time, or why the clock refused it.
    void SetClockAndReport(const timesync::ApplyResult& result);
    // True while a synchronisation runs or its clock setting waits for an answer.
    bool synchronizing() const { return exchangeRunning() || m_clockRequestPending; }
    // True while the exchange runs: from the start until its common end has been shown here.
    bool exchangeRunning() const { return m_exchange.running(); }

    void ShowAboutBox();
    void ShowScheduleDialog();

    void LoadSettings();
    void SaveSettings();

    // State the dialogs, the entry point and tests reach.
    schedule::ScheduleRecord& scheduleRecord() { return m_record; }
    const schedule::SchedulerState& schedulerState() const { return m_state; }
    bool lastActive() const { return m_lastActive; }
    bool settingsSaved() const { return m_settingsSaved; }
    bool hasClosed() const { return m_closed; }
    QString panelText(timesync::StatusPanel panel) const;
    QMenu* windowMenu() const { return m_windowMenu; }
    QAction* windowMenuAction(quint32 command) const;
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    TAboutBox* aboutBox() const { return m_aboutBox; }
    void setDialogRunner(DialogRunner runner);

    // timesync::SyncView
    void setPanelText(timesync::StatusPanel panel, std::string_view text) override;
    std::string serverText() override;
    void setServerText(const std::string& text) override;
    std::string portText() override;
    void setPortText(const std::string& text) override;
    void repaintNow() override;
    void setSynchronizeEnabled(bool enabled) override;

signals:
    // The window has closed and saved: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void fitLabels();
    void createCaptionButtons();
    void createWindowMenu();
    void createTrayIcon();
    void arrangeTabOrder();
    void applyActivationDisplay(bool active);
    void hideWindow();
    void useWindowKind(bool toolWindow);
    void bringToFront();
    void showError(const std::string& message);
    void setPanel(timesync::StatusPanel panel, const QString& text);
    void clockAnswered(const timesync::ApplyResult& result);
    void showSynchronizeEnabled();
    static int runModal(QDialog& dialog);
    bool trayAvailable() const;

    timesync::LocalClock& m_clock;
    std::shared_ptr<timesync::Network> m_network;
    timesync::ExchangeWorker m_exchange;
    std::function<bool()> m_trayAvailable;
    settings::RegionalSettings m_regional;
    DialogRunner m_runDialog;

    // Controls, by their designer names.
    QWidget* m_client = nullptr;
    widgets::AnalogClock* LMDClock1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QLabel* Label3 = nullptr;
    widgets::TimePicker* DateTimePicker1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* ServerComboBox = nullptr;
    QComboBox* ComboBox1 = nullptr;
    widgets::StatusBar* StatusBar1 = nullptr;
    QToolButton* m_hideButton = nullptr;   // caption button 0
    QToolButton* m_aboutButton = nullptr;  // caption button 1

    QMenu* m_windowMenu = nullptr;
    std::map<quint32, QAction*> m_commands;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* imeServer1 = nullptr;
    QAction* Einstellungen1 = nullptr;
    QAction* Wiederherstellen1 = nullptr;
    QAction* DatumUhrzeitsynchronisieren1 = nullptr;
    QAction* Programmbeenden1 = nullptr;
    widgets::SecondTimer* Timer1 = nullptr;

    schedule::ScheduleRecord m_record;
    schedule::SchedulerState m_state;
    bool m_lastActive = false;     // LastActive
    bool m_settingsSaved = false;  // SettingsSaved
    bool m_closed = false;
    // While the schedule dialog runs the switch is off only for the dialog's sake; a save then
    // stores the state the user chose, remembered here.
    bool m_scheduleDialogOpen = false;
    bool m_rememberedActive = false;
    bool m_lastSaveFailed = false;
    // The visibility the user chose (stored as Minimiert), whether the user chose it in this
    // run, and the notification area as last seen.
    bool m_shownChoice = true;
    bool m_userChoseVisibility = false;
    bool m_trayPresent = false;
    bool m_traySeen = false;
    static constexpr int kTrayGraceWatches = 60;  // the first minute, one watch a second
    int m_trayWatches = 0;
    // The server and port texts as the file held them, and as their boxes showed them after
    // loading: while a box still shows that text, a save writes the file's own bytes back, also
    // those that are not UTF-8 (which a QString cannot hold).
    std::string m_loadedServer;
    QString m_shownServer;
    std::string m_loadedPort;
    QString m_shownPort;
    // The synchronisation: greyed by the exchange, waiting for the clock's answer, and whether
    // the clock may have the user asked for the right (not when the schedule started it).
    bool m_exchangeGreyed = false;
    bool m_clockRequestPending = false;
    bool m_scheduledCommand = false;  // while the tick's queued command 98 runs
    timesync::Interaction m_syncInteraction = timesync::Interaction::Allowed;
    TAboutBox* m_aboutBox = nullptr;  // AboutBox while ShowAboutBox runs
};

}  // namespace forms
