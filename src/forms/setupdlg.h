// The schedule dialog: one page per schedule mode; the page showing when OK is pressed becomes
// the mode and the fields of all five pages are written into the schedule record it was handed.
// It edits the record only; the settings file is written elsewhere when the program ends.
#pragma once

#include <array>

#include <QDialog>

#include "schedule/schedulerecord.h"

class QCheckBox;
class QTabWidget;

namespace widgets {
class SpinEdit;
class TimePicker;
}  // namespace widgets

namespace forms {

using schedule::ScheduleRecord;

class TTSetupdlg : public QDialog {
    Q_OBJECT

public:
    // Runs the fill step at once, so a SyncMode outside 0..4 in `record` is 1 afterwards even if
    // the dialog is never shown. `record` must outlive the dialog.
    explicit TTSetupdlg(ScheduleRecord& record, QWidget* owner = nullptr);

    // Fill step: corrects SyncMode in the record, then shows the record in the controls.
    void FormCreate();
    // Store step: the showing page becomes SyncMode, every control goes back into the record.
    void Button1Click();

private:
    void createPages();
    void createIntervalPage();
    void createHourlyPage();
    void createDailyPage();
    void createWeeklyPage();
    void createMonthlyPage();
    void fitTabs();
    void createButtons();

    ScheduleRecord& m_record;
    QTabWidget* m_pageControl = nullptr;
    widgets::TimePicker* m_intervalPicker = nullptr;  // DateTimePicker5
    widgets::SpinEdit* m_minuteEdit = nullptr;        // SpinEdit2
    widgets::TimePicker* m_dailyPicker = nullptr;     // DateTimePicker1
    widgets::TimePicker* m_weeklyPicker = nullptr;    // DateTimePicker2
    std::array<QCheckBox*, 7> m_dayBoxes{};           // CheckBox1 (Montag) .. CheckBox7 (Sonntag)
    widgets::SpinEdit* m_dayEdit = nullptr;           // SpinEdit1
    widgets::TimePicker* m_monthlyPicker = nullptr;   // DateTimePicker4
};

}  // namespace forms
