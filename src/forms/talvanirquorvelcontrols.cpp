// The main window's widget building: the controls at their designed places, the caption-button
// strip, the window menu with commands 96 to 99 and the tray icon with its pop-up menu. The
// window system's own menu and caption bar cannot be extended on X11 or Wayland, so the commands
// live in a menu of the window's own (right click, Alt+Space) and the two extra caption buttons
// in a slim strip above the 353 x 133 client area.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QToolButton>

#include "forms/talvanirquorvel.h"
#include "widgets/analogclock.h"
#include "widgets/caretblink.h"
#include "widgets/closeboxonly.h"
#include "widgets/formstyle.h"
#include "widgets/secondtimer.h"
#include "widgets/statusbar.h"
#include "widgets/timepicker.h"
#include "widgets/typinglimit.h"

namespace forms {

namespace {

const QString kProgramIcon = QStringLiteral(":/icons/talvanir.svg");
const QString kTrayHint = QStringLiteral("Zeitsynchronisation");

// Public Time Protocol servers; the first is also the default of the settings file.
const QStringList kPresetServers{
    QStringLiteral("time.nist.gov"),      QStringLiteral("time-a-g.nist.gov"),
    QStringLiteral("time-c-g.nist.gov"),  QStringLiteral("time-d-g.nist.gov"),
    QStringLiteral("time-b-b.nist.gov"),  QStringLiteral("time.inrim.it"),
    QStringLiteral("time-a-wwv.nist.gov")};
constexpr int kServerMaxLength = 255;
constexpr int kPortMaxLength = 5;

template <typename Widget>
Widget* place(Widget* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

}  // namespace

TTalvanirQuorvel::TTalvanirQuorvel(timesync::LocalClock& clock,
                                   std::shared_ptr<timesync::Network> network,
                                   std::function<bool()> trayAvailable, QWidget* parent)
    : QWidget(parent),
      m_clock(clock),
      m_network(std::move(network)),
      // The exchange's reports come back as queued calls of this window, which Qt drops should
      // the window go first.
      m_exchange([this](std::function<void()> call) {
          QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
      }),
      m_trayAvailable(std::move(trayAvailable)),
      m_regional(settings::RegionalSettings::fromUserLocale()),
      m_runDialog(&runModal) {
    setObjectName(QStringLiteral("TalvanirQuorvel"));
    m_trayPresent = this->trayAvailable();
    m_traySeen = m_trayPresent;
    useWindowKind(m_trayPresent);
    setWindowTitle(QStringLiteral("Talvanir"));
    setWindowIcon(QIcon(kProgramIcon));
    setFixedSize(kClientWidth, kCaptionStripHeight + kClientHeight);
    widgets::applyFormStyle(*this);

    createControls();
    createCaptionButtons();
    createWindowMenu();
    createTrayIcon();
    arrangeTabOrder();

    Timer1 = new widgets::SecondTimer(m_clock, QStringLiteral("Timer1"), this);
    connect(Timer1, &widgets::SecondTimer::tick, this, &TTalvanirQuorvel::Timer1Timer);
    // The same tick moves the clock's hands: one wake-up a second for both, painted at once
    // rather than through a posted update request. A face that is not on the screen is not
    // painted (repaint() does nothing then); it shows the time when it is shown again.
    connect(Timer1, &widgets::SecondTimer::tick, LMDClock1, qOverload<>(&QWidget::repaint));
    connect(Timer1, &widgets::SecondTimer::tick, this, &TTalvanirQuorvel::watchNotificationArea);

    // The window may stay open for hours with the cursor in the server field; it blinks only
    // while the user is at work.
    new widgets::CaretBlinkLimit(widgets::CaretBlinkLimit::kDefaultIdleMs, this);

    installEventFilter(this);
    for (QWidget* control : findChildren<QWidget*>()) control->installEventFilter(this);

    widgets::keepCloseBoxOnly(*this);  // before the settings first show the window
    FormCreate();
    Timer1->start();
}

// A tool window has no taskbar entry; without a notification area the window must keep one,
// since minimising is then the only way to put it aside.
void TTalvanirQuorvel::useWindowKind(bool toolWindow) {
    const Qt::WindowFlags common = Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    const Qt::WindowFlags flags =
        toolWindow ? Qt::Tool | common : Qt::Window | Qt::WindowMinimizeButtonHint | common;
    if (windowFlags() == flags) return;
    const bool shown = isVisible();
    setWindowFlags(flags);  // hides the window
    if (shown) show();
}

void TTalvanirQuorvel::createControls() {
    m_client = place(new QWidget(this), "ClientArea",
                     QRect(0, kCaptionStripHeight, kClientWidth, kClientHeight));

    LMDClock1 =
        place(new widgets::AnalogClock(m_clock, m_client), "LMDClock1", QRect(0, 0, 105, 89));
    CheckBox2 = place(new QCheckBox(QStringLiteral("Talvanir Aktivieren"), m_client), "CheckBox2",
                      QRect(112, 0, 121, 17));
    CheckBox1 = place(new QCheckBox(QStringLiteral("UTC verwenden"), m_client), "CheckBox1",
                      QRect(240, 0, 105, 17));
    CheckBox3 = place(new QCheckBox(QStringLiteral("Winter / Sommer Zeit automatisch"), m_client),
                      "CheckBox3", QRect(113, 16, 216, 17));
    Label3 = place(new QLabel(QStringLiteral("Offset: St:Min:Sek.:"), m_client), "Label3",
                   QRect(176, 40, 92, 13));
    DateTimePicker1 =
        place(new widgets::TimePicker(m_client), "DateTimePicker1", QRect(272, 40, 73, 21));
    Label1 = place(new QLabel(QStringLiteral("TimeServer im Internet / Intranet"), m_client),
                   "Label1", QRect(112, 64, 153, 13));
    Label2 = place(new QLabel(QStringLiteral("Port"), m_client), "Label2", QRect(280, 64, 19, 13));

    ServerComboBox = place(new QComboBox(m_client), "ServerComboBox", QRect(112, 82, 161, 21));
    ServerComboBox->setEditable(true);
    ServerComboBox->setInsertPolicy(QComboBox::NoInsert);
    ServerComboBox->addItems(kPresetServers);
    widgets::limitTyping(*ServerComboBox, kServerMaxLength);
    ServerComboBox->setEditText(kPresetServers.front());

    ComboBox1 = place(new QComboBox(m_client), "ComboBox1", QRect(280, 82, 65, 21));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItems({QStringLiteral("37"), QStringLiteral("4037")});
    widgets::limitTyping(*ComboBox1, kPortMaxLength);
    ComboBox1->setEditText(QStringLiteral("37"));

    StatusBar1 =
        place(new widgets::StatusBar(m_client), "StatusBar1", QRect(0, 112, kClientWidth, 21));

    fitLabels();
    connect(CheckBox2, &QCheckBox::toggled, this, &TTalvanirQuorvel::CheckBox2Click);
}

// The labels size themselves to their text, as the designer's labels did. The designed sizes fit
// MS Sans Serif; a wider desktop font grows them: the offset caption toward the left, so that it
// still ends beside its picker, and the server caption to the right, moving "Port" along if the
// two would meet.
void TTalvanirQuorvel::fitLabels() {
    constexpr int kGap = 4;
    auto textWidth = [](const QLabel* label) {
        return label->fontMetrics().horizontalAdvance(label->text()) + 1;
    };
    const int offsetEnd = Label3->x() + Label3->width();
    const int offsetWidth = textWidth(Label3);
    Label3->setGeometry(offsetEnd - offsetWidth, Label3->y(), offsetWidth, Label3->height());
    Label1->resize(textWidth(Label1), Label1->height());
    Label2->resize(textWidth(Label2), Label2->height());
    if (Label1->geometry().right() + kGap >= Label2->x())
        Label2->move(Label1->geometry().right() + kGap + 1, Label2->y());
}

void TTalvanirQuorvel::createCaptionButtons() {
    auto* strip = place(new QWidget(this), "LMDCaptionButtons1",
                        QRect(0, 0, kClientWidth, kCaptionStripHeight));
    QFont bold = widgets::formFont();
    bold.setBold(true);
    auto makeButton = [&](const char* name, int left, const QString& hint) {
        auto* button = place(new QToolButton(strip), name, QRect(left, 1, 17, 15));
        button->setFont(bold);
        button->setToolTip(hint);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    m_hideButton = makeButton("LMDCaptionButtons1Buttons0", kClientWidth - 40,
                              QStringLiteral("Programm verstecken"));
    m_hideButton->setArrowType(Qt::DownArrow);
    m_aboutButton =
        makeButton("LMDCaptionButtons1Buttons1", kClientWidth - 21, QStringLiteral("Programminfo"));
    m_aboutButton->setText(QStringLiteral("?"));
    connect(m_hideButton, &QToolButton::clicked, this,
            &TTalvanirQuorvel::LMDCaptionButtons1Buttons0Click);
    connect(m_aboutButton, &QToolButton::clicked, this,
            &TTalvanirQuorvel::LMDCaptionButtons1Buttons1Click);

    auto* line = place(new QFrame(strip), "CaptionStripLine",
                       QRect(0, kCaptionStripHeight - 1, kClientWidth, 1));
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

    m_trayIcon = new QSystemTrayIcon(QIcon(kProgramIcon), this);
    m_trayIcon->setObjectName(QStringLiteral("LMDTrayIcon1"));
    m_trayIcon->setToolTip(kTrayHint);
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

}  // namespace forms
