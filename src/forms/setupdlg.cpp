// The schedule dialog. Controls sit at fixed pixel positions within their pages, as the window
// was designed; the time pickers keep the whole date-time value of the record, because the
// settings file stores the date part too and the user only ever edits the time of day.
#include "forms/setupdlg.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>

#include "schedule/evaluate.h"
#include "widgets/formstyle.h"
#include "widgets/spinedit.h"
#include "widgets/timepicker.h"

namespace forms {

using widgets::SpinEdit;
using widgets::TimePicker;

namespace {

// The application's style with a given padding in the page tabs.
class TabSpaceStyle : public QProxyStyle {
public:
    TabSpaceStyle(int space, QObject* owner)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), m_space(space) {
        setParent(owner);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TabBarTabHSpace) return m_space;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    int m_space;
};

constexpr int kClientWidth = 308;
constexpr int kClientHeight = 163;

constexpr int kPickerWidth = 73;
constexpr int kPickerHeight = 21;
constexpr int kSpinWidth = 49;
constexpr int kSpinHeight = 22;

struct DayBox {
    const char* name;
    const char* caption;
    int flag;  // index into WeeklyDays: 1 Sunday .. 7 Saturday
};

// In the order the boxes stand on the page, Monday at the top.
constexpr std::array<DayBox, 7> kDayBoxes{{
    {"CheckBox1", "Montag", 2},
    {"CheckBox2", "Dienstag", 3},
    {"CheckBox3", "Mittwoch", 4},
    {"CheckBox4", "Donnerstag", 5},
    {"CheckBox5", "Freitag", 6},
    {"CheckBox6", "Samstag", 7},
    {"CheckBox7", "Sonntag", 1},
}};

QWidget* addPage(QTabWidget* pages, const char* name, const QString& caption) {
    auto* page = new QWidget(pages);
    page->setObjectName(QLatin1String(name));
    page->setAutoFillBackground(true);  // the form's colour, not the style's tab colour
    pages->addTab(page, caption);
    return page;
}

// A label beside a control of height `height`, its text centred on the control's line.
void addLabel(QWidget* page, const QString& text, int left, int top, int height) {
    auto* label = new QLabel(text, page);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setGeometry(left, top, label->sizeHint().width(), height);
}

TimePicker* addPicker(QWidget* page, const char* name, int left, int top) {
    auto* picker = new TimePicker(page);
    picker->setObjectName(QLatin1String(name));
    picker->setGeometry(left, top, kPickerWidth, kPickerHeight);
    return picker;
}

SpinEdit* addSpin(QWidget* page, const char* name, int left, int top, int minimum, int maximum) {
    auto* spin = new SpinEdit(minimum, maximum, page);
    spin->setObjectName(QLatin1String(name));
    spin->setGeometry(left, top, kSpinWidth, kSpinHeight);
    return spin;
}

}  // namespace

TTSetupdlg::TTSetupdlg(ScheduleRecord& record, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_record(record) {
    setObjectName(QStringLiteral("TSetupdlg"));
    setWindowTitle(QStringLiteral("Datum / Uhrzeit synchronisieren..."));
    setFixedSize(kClientWidth, kClientHeight);

    widgets::applyFormStyle(*this);

    createPages();
    createButtons();
    FormCreate();
}

void TTSetupdlg::createPages() {
    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName(QStringLiteral("PageControl1"));
    m_pageControl->setGeometry(0, 0, kClientWidth, kClientHeight);
    // Page index = SyncMode value.
    createIntervalPage();
    createHourlyPage();
    createDailyPage();
    createWeeklyPage();
    createMonthlyPage();
    fitTabs();
}

// The five captions fitted the dialog's width in the designed font; the desktop's font is
// usually wider, so the tabs' padding shrinks (not below a few pixels) until they fit again.
void TTSetupdlg::fitTabs() {
    QTabBar* tabs = m_pageControl->tabBar();
    constexpr int kRoom = kClientWidth - 2;  // the selected tab stands out by a pixel each side
    const int excess = tabs->sizeHint().width() - kRoom;
    if (excess <= 0) return;
    const int usual = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
    const int cut = (excess + tabs->count() - 1) / tabs->count();
    constexpr int kLeastSpace = 4;
    tabs->setStyle(new TabSpaceStyle(std::max(usual - cut, kLeastSpace), tabs));
}

void TTSetupdlg::createIntervalPage() {
    QWidget* page = addPage(m_pageControl, "TabSheet5", QStringLiteral("Regelmäßig"));
    addLabel(page, QStringLiteral("in"), 48, 32, kPickerHeight);
    m_intervalPicker = addPicker(page, "DateTimePicker5", 64, 32);
    addLabel(page, QStringLiteral("St:Min:Sek"), 144, 32, kPickerHeight);
}

void TTSetupdlg::createHourlyPage() {
    QWidget* page = addPage(m_pageControl, "TabSheet1", QStringLiteral("Stündlich"));
    addLabel(page, QStringLiteral("an der"), 16, 32, kSpinHeight);
    m_minuteEdit = addSpin(page, "SpinEdit2", 64, 32, 0, 59);
    addLabel(page, QStringLiteral("Minute"), 120, 32, kSpinHeight);
}

void TTSetupdlg::createDailyPage() {
    QWidget* page = addPage(m_pageControl, "TabSheet2", QStringLiteral("Täglich"));
    addLabel(page, QStringLiteral("um"), 40, 32, kPickerHeight);
    m_dailyPicker = addPicker(page, "DateTimePicker1", 64, 32);
}

void TTSetupdlg::createWeeklyPage() {
    QWidget* page = addPage(m_pageControl, "TabSheet3", QStringLiteral("Wöchentlich"));
    constexpr int kBoxStep = 16;
    for (std::size_t i = 0; i < kDayBoxes.size(); ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(kDayBoxes[i].caption), page);
        box->setObjectName(QLatin1String(kDayBoxes[i].name));
        box->setGeometry(16, 16 + static_cast<int>(i) * kBoxStep, 90, kBoxStep);
        m_dayBoxes[i] = box;
    }
    addLabel(page, QStringLiteral("um"), 112, 16, kPickerHeight);
    m_weeklyPicker = addPicker(page, "DateTimePicker2", 136, 16);
}

void TTSetupdlg::createMonthlyPage() {
    QWidget* page = addPage(m_pageControl, "TabSheet4", QStringLiteral("Monatlich"));
    addLabel(page, QStringLiteral("am"), 40, 32, kSpinHeight);
    m_dayEdit = addSpin(page, "SpinEdit1", 64, 32, 1, 31);
    addLabel(page, QStringLiteral("um"), 136, 32, kPickerHeight);
    m_monthlyPicker = addPicker(page, "DateTimePicker4", 160, 32);
}

// The buttons lie on the form over the lower edge of the pages.
void TTSetupdlg::createButtons() {
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setGeometry(131, 129, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        Button1Click();
        accept();
    });

    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    cancel->setGeometry(227, 129, 75, 25);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TTSetupdlg::FormCreate() {
    normaliseSyncMode(m_record);
    m_pageControl->setCurrentIndex(m_record.SyncMode);
    m_intervalPicker->setValue(m_record.IntervalTime);
    m_minuteEdit->setValue(m_record.HourlyMinute);  // the field clamps to 0..59
    m_dailyPicker->setValue(m_record.DailyTime);
    m_weeklyPicker->setValue(m_record.WeeklyTime);
    for (std::size_t i = 0; i < kDayBoxes.size(); ++i) {
        const auto flag = static_cast<std::size_t>(kDayBoxes[i].flag);
        m_dayBoxes[i]->setChecked(m_record.WeeklyDays[flag] != 0);
    }
    m_dayEdit->setValue(m_record.MonthlyDay);  // the field clamps to 1..31
    m_monthlyPicker->setValue(m_record.MonthlyTime);
}

void TTSetupdlg::Button1Click() {
    m_record.SyncMode = m_pageControl->currentIndex();
    m_record.IntervalTime = m_intervalPicker->value();
    m_record.HourlyMinute = m_minuteEdit->number();
    m_record.DailyTime = m_dailyPicker->value();
    m_record.WeeklyTime = m_weeklyPicker->value();
    for (std::size_t i = 0; i < kDayBoxes.size(); ++i) {
        const auto flag = static_cast<std::size_t>(kDayBoxes[i].flag);
        m_record.WeeklyDays[flag] = m_dayBoxes[i]->isChecked() ? 1 : 0;
    }
    m_record.MonthlyDay = m_dayEdit->number();
    m_record.MonthlyTime = m_monthlyPicker->value();
}

}  // namespace forms
