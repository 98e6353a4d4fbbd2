// The schedule dialog, driven offscreen: what the fill step shows, what OK stores from each page,
// and that every way of cancelling leaves the record alone. Modal runs are ended by a
// single-shot timer. Set TALVANIR_GRAB_DIR to get a picture of each page there.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <functional>
#include <limits>
#include <utility>

#include "forms/setupdlg.h"
#include "support/dates.h"

using forms::TTSetupdlg;
using schedule::ScheduleRecord;
using timesync::DateTime;

namespace {

using testsupport::at;

// Distinct values in every field, so a field stored from the wrong control shows.
ScheduleRecord sampleRecord() {
    ScheduleRecord r;
    // SyncMode 2 selects the third page (Täglich), so a freshly built dialog must show page index
    // 2.
    r.SyncMode = 2;
    // Only the time of day, 00:10:00, appears in the interval picker; the date part must come back
    // unchanged through OK.
    r.IntervalTime = at(1899, 12, 30, 0, 10, 0);
    r.HourlyMinute = 17;
    r.DailyTime = at(2000, 12, 30, 8, 0, 0);
    r.WeeklyTime = at(2007, 1, 1, 21, 30, 5);
    // Index 0 is not a weekday, and indices 1 to 7 run Sunday to Saturday. The dialog's boxes run
    // CheckBox1 = Monday to CheckBox7 = Sunday, so these flags tick CheckBox7, CheckBox2 and
    // CheckBox5.
    r.WeeklyDays = {0, 1, 0, 1, 0, 0, 1, 0};  // Sunday, Tuesday, Friday
    // The 250 ms cannot be shown by a picker that works in whole seconds, so they reveal whether
    // storing a time replaces the whole value or only its hours, minutes and seconds.
    r.MonthlyTime = at(2010, 6, 15, 6, 45, 59, 250);
    r.MonthlyDay = 23;
    return r;
}

// Puts every field into one text, so a failing QCOMPARE prints the whole record on both sides
// rather than stopping at the first differing field.
QString describe(const ScheduleRecord& r) {
    // Seventeen significant digits print a double closely enough that two DateTime values one
    // millisecond apart give different texts.
    auto value = [](DateTime t) { return QString::number(t.days(), 'g', 17); };
    QString days;
    // Only flags 1 to 7 go into the text. A change to index 0 would not show here, so
    // eachWeekdayBoxStoresItsOwnFlag checks it on its own.
    for (int flag = 1; flag <= 7; ++flag) days += QString::number(r.WeeklyDays[flag]);
    return QStringLiteral(
               "mode %1 interval %2 minute %3 daily %4 weekly %5 days %6 monthly %7 day %8")
        .arg(r.SyncMode)
        .arg(value(r.IntervalTime))
        .arg(r.HourlyMinute)
        .arg(value(r.DailyTime))
        .arg(value(r.WeeklyTime))
        .arg(days)
        .arg(value(r.MonthlyTime))
        .arg(r.MonthlyDay);
}

// Looks a control up by object name anywhere in the dialog's tree. Every caller dereferences the
// result, so a missing name stops the whole run instead of crashing later.
template <typename T>
T* child(const QWidget& dialog, const char* name) {
    auto* found = dialog.findChild<T*>(QLatin1String(name));
    if (!found) qFatal("the dialog has no %s", name);
    return found;
}

// Reads only the QTimeEdit's time, which is all a picker shows; the date part stays inside the
// dialog.
QTime shownTime(const QWidget& dialog, const char* picker) {
    return child<QTimeEdit>(dialog, picker)->time();
}

// Setting the time through the control is what a user edit does; OK must then fold that time into
// the stored value's date.
void setTime(const QWidget& dialog, const char* picker, QTime time) {
    child<QTimeEdit>(dialog, picker)->setTime(time);
}

using Closer = std::function<void(TTSetupdlg&)>;

// Runs the dialog modally; `close` is called once the modal loop runs. Should it fail to close
// the dialog (a failed check inside it), the dialog is rejected so the test cannot hang.
int runModal(TTSetupdlg& dialog, const Closer& close) {
    // A zero-interval single shot fires only once exec() below has entered its event loop, so
    // `close` acts on a dialog that is already modal. With the dialog as context, the call is
    // dropped if the dialog is destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog, close] {
        close(dialog);
        // A failed QVERIFY or QCOMPARE inside `close` returns from the lambda early, so the dialog
        // can still be open here; rejecting it lets exec() return.
        if (dialog.isVisible()) dialog.reject();
    });
    // Callers compare the result with QDialog::Accepted or QDialog::Rejected.
    return dialog.exec();
}

// Gives the dialog new values on every page, unlike those of sampleRecord().
void editEveryPage(const QWidget& dialog) {
    // Each value differs from both the sample and the controls' minimums, so any field left
    // unstored or stored from a neighbour shows in describe().
    setTime(dialog, "DateTimePicker5", QTime(1, 2, 3));
    child<QSpinBox>(dialog, "SpinEdit2")->setValue(42);
    setTime(dialog, "DateTimePicker1", QTime(9, 15, 0));
    setTime(dialog, "DateTimePicker2", QTime(23, 59, 59));
    child<QCheckBox>(dialog, "CheckBox1")->setChecked(true);   // Montag
    child<QCheckBox>(dialog, "CheckBox2")->setChecked(false);  // Dienstag
    child<QCheckBox>(dialog, "CheckBox7")->setChecked(false);  // Sonntag
    child<QSpinBox>(dialog, "SpinEdit1")->setValue(31);
    setTime(dialog, "DateTimePicker4", QTime(0, 0, 1));
}

// What editEveryPage() makes of sampleRecord(): the date parts and milliseconds stay.
ScheduleRecord editedSample(int mode) {
    // Starting from the sample carries over everything OK must not touch: the date parts, the 250
    // ms and WeeklyDays[0].
    ScheduleRecord r = sampleRecord();
    r.SyncMode = mode;
    // Only the time changes to the 1:02:03 set on DateTimePicker5; the 1899-12-30 date stays.
    r.IntervalTime = at(1899, 12, 30, 1, 2, 3);
    r.HourlyMinute = 42;
    r.DailyTime = at(2000, 12, 30, 9, 15, 0);
    r.WeeklyTime = at(2007, 1, 1, 23, 59, 59);
    // Ticking CheckBox1 sets flag 2 (Monday). Clearing CheckBox2 clears flag 3 (Tuesday), and
    // clearing CheckBox7 clears flag 1 (Sunday). Flag 6 (Friday) keeps its 1 from the sample.
    r.WeeklyDays = {0, 0, 1, 0, 0, 0, 1, 0};  // Monday, Friday
    r.MonthlyDay = 31;
    // The picker was set to 0:00:01, but the 250 ms of the sample survive because OK replaces only
    // the hours, minutes and seconds.
    r.MonthlyTime = at(2010, 6, 15, 0, 0, 1, 250);
    return r;
}

}  // namespace

// Each slot builds its own dialog on a fresh sampleRecord(), so no test depends on another's
// state.
class SetupdlgTest : public QObject {
    Q_OBJECT

private slots:
    void formHasItsDesignedFrameAndPages();
    void controlsSitAtTheirDesignedPlaces_data();
    void controlsSitAtTheirDesignedPlaces();
    void fillShowsTheRecordOnItsPage();
    void okStoresTheShowingPageAndEveryField_data();
    void okStoresTheShowingPageAndEveryField();
    void enterPressesOk();
    void cancellingChangesNothing_data();
    void cancellingChangesNothing();
    void syncModeOutsideItsRangeBecomesHourlyEvenWhenCancelled_data();
    void syncModeOutsideItsRangeBecomesHourlyEvenWhenCancelled();
    void numberOutsideItsRangeShowsClampedAndOkStoresIt();
    void emptiedNumberFieldsStoreTheirMinimum();
    void emptiedNumberFieldsStoreTheirMinimumWhenOkIsClicked();
    void eachWeekdayBoxStoresItsOwnFlag_data();
    void eachWeekdayBoxStoresItsOwnFlag();
    void pickerEditKeepsTheDatePart_data();
    void pickerEditKeepsTheDatePart();
    void opensCentredOverItsOwner();
    void grabPages();
};

// Checks the form's fixed frame: its name, title, size, window kind, colour, page order and the
// ranges of its number fields.
void SetupdlgTest::formHasItsDesignedFrameAndPages() {
    ScheduleRecord record = sampleRecord();
    TTSetupdlg dialog(record);
    QCOMPARE(dialog.objectName(), QStringLiteral("TSetupdlg"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Datum / Uhrzeit synchronisieren..."));
    // The dialog measures 308 by 163, the same as the page control at 160. The two buttons are
    // children of the dialog and lie over the lower part of the pages.
    QCOMPARE(dialog.size(), QSize(308, 163));
    const Qt::WindowFlags flags = dialog.windowFlags();
    // Masking with Qt::WindowType_Mask isolates the window type from the hint bits that are tested
    // below.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(dialog.palette().color(QPalette::Window), QColor(192, 220, 192));

    // The page index is the SyncMode value, so the order matters.
    auto* pages = child<QTabWidget>(dialog, "PageControl1");
    // The page control fills the whole client area from its top-left corner.
    QCOMPARE(pages->geometry(), QRect(0, 0, 308, 163));
    const QStringList names{"TabSheet5", "TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4"};
    const QStringList captions{"Regelmäßig", "Stündlich", "Täglich", "Wöchentlich", "Monatlich"};
    QCOMPARE(pages->count(), 5);
    // The tab bar's preferred width must fit in the 308 pixels, or a caption would need scroll
    // arrows.
    QVERIFY2(pages->tabBar()->sizeHint().width() <= 308, "a page tab lies out of sight");
    for (int i = 0; i < pages->count(); ++i) {
        QCOMPARE(pages->widget(i)->objectName(), names[i]);
        QCOMPARE(pages->tabText(i), captions[i]);
    }

    auto* ok = child<QPushButton>(dialog, "Button1");
    auto* cancel = child<QPushButton>(dialog, "Button2");
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QCOMPARE(cancel->text(), QStringLiteral("Abbrechen"));
    QVERIFY(ok->isDefault());
    // These ranges, 0 to 59 and 1 to 31, are what numberOutsideItsRangeShowsClampedAndOkStoresIt
    // relies on when it clamps 75 and 0.
    QCOMPARE(child<QSpinBox>(dialog, "SpinEdit2")->minimum(), 0);
    QCOMPARE(child<QSpinBox>(dialog, "SpinEdit2")->maximum(), 59);
    QCOMPARE(child<QSpinBox>(dialog, "SpinEdit1")->minimum(), 1);
    QCOMPARE(child<QSpinBox>(dialog, "SpinEdit1")->maximum(), 31);
}

// Each row names a control, the object name of its direct parent (a page or the dialog itself) and
// its geometry in that parent's coordinates.
void SetupdlgTest::controlsSitAtTheirDesignedPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");
    // clang-format off
    QTest::newRow("interval picker") << "DateTimePicker5" << "TabSheet5" << QRect(64, 32, 73, 21);
    QTest::newRow("minute field") << "SpinEdit2" << "TabSheet1" << QRect(64, 32, 49, 22);
    QTest::newRow("daily picker") << "DateTimePicker1" << "TabSheet2" << QRect(64, 32, 73, 21);
    QTest::newRow("Montag") << "CheckBox1" << "TabSheet3" << QRect(16, 16, 90, 16);
    QTest::newRow("Sonntag") << "CheckBox7" << "TabSheet3" << QRect(16, 112, 90, 16);
    QTest::newRow("weekly picker") << "DateTimePicker2" << "TabSheet3" << QRect(136, 16, 73, 21);
    QTest::newRow("day field") << "SpinEdit1" << "TabSheet4" << QRect(64, 32, 49, 22);
    QTest::newRow("monthly picker") << "DateTimePicker4" << "TabSheet4" << QRect(160, 32, 73, 21);
    QTest::newRow("OK") << "Button1" << "TSetupdlg" << QRect(131, 129, 75, 25);
    QTest::newRow("Abbrechen") << "Button2" << "TSetupdlg" << QRect(227, 129, 75, 25);
    // clang-format on
}

void SetupdlgTest::controlsSitAtTheirDesignedPlaces() {
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    ScheduleRecord record = sampleRecord();
    TTSetupdlg dialog(record);
    // findChild searches the whole tree, so the parent check below pins which page the control
    // sits on.
    auto* control = dialog.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), parentName);
    QCOMPARE(control->geometry(), geometry);
}

// Building the dialog alone fills its controls; no show() or exec() is needed to see the record.
void SetupdlgTest::fillShowsTheRecordOnItsPage() {
    ScheduleRecord record = sampleRecord();
    TTSetupdlg dialog(record);
    // Index 2 follows directly from the sample's SyncMode 2.
    QCOMPARE(child<QTabWidget>(dialog, "PageControl1")->currentIndex(), 2);
    QCOMPARE(shownTime(dialog, "DateTimePicker5"), QTime(0, 10, 0));
    QCOMPARE(child<QSpinBox>(dialog, "SpinEdit2")->value(), 17);
    QCOMPARE(shownTime(dialog, "DateTimePicker1"), QTime(8, 0, 0));
    QCOMPARE(shownTime(dialog, "DateTimePicker2"), QTime(21, 30, 5));
    // The array is in box order, Monday to Sunday. The sample's flags for Sunday, Tuesday and
    // Friday come out as true at positions 6, 1 and 4.
    const std::array<bool, 7> ticked{false, true, false, false, true, false, true};
    const std::array<const char*, 7> boxes{"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4",
                                           "CheckBox5", "CheckBox6", "CheckBox7"};
    for (std::size_t i = 0; i < boxes.size(); ++i)
        QVERIFY2(child<QCheckBox>(dialog, boxes[i])->isChecked() == ticked[i], boxes[i]);
    QCOMPARE(child<QSpinBox>(dialog, "SpinEdit1")->value(), 23);
    QCOMPARE(shownTime(dialog, "DateTimePicker4"), QTime(6, 45, 59));
    // Filling must only read the record, so it still equals a fresh sample.
    QCOMPARE(describe(record), describe(sampleRecord()));
}

// One row for each page index, 0 to 4. Each index is also the SyncMode that OK should store.
void SetupdlgTest::okStoresTheShowingPageAndEveryField_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("Regelmäßig") << 0;
    QTest::newRow("Stündlich") << 1;
    QTest::newRow("Täglich") << 2;
    QTest::newRow("Wöchentlich") << 3;
    QTest::newRow("Monatlich") << 4;
}

void SetupdlgTest::okStoresTheShowingPageAndEveryField() {
    QFETCH(int, page);
    ScheduleRecord record = sampleRecord();
    TTSetupdlg dialog(record);
    editEveryPage(dialog);
    // The page showing when OK is pressed becomes SyncMode, which is why the expected record is
    // editedSample(page).
    child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(page);
    const int result = runModal(dialog, [](TTSetupdlg& d) {
        // A real mouse click on Button1 goes through the button's press and release handling,
        // unlike the direct Button1Click() calls in other tests.
        QTest::mouseClick(child<QPushButton>(d, "Button1"), Qt::LeftButton);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    // Every page's fields are stored, not just those on the page that is showing.
    QCOMPARE(describe(record), describe(editedSample(page)));
}

// No page is switched here, so the sample's page 2 stays and the stored mode must be 2.
void SetupdlgTest::enterPressesOk() {
    ScheduleRecord record = sampleRecord();
    TTSetupdlg dialog(record);
    editEveryPage(dialog);
    const int result = runModal(dialog, [](TTSetupdlg& d) {
        // Offscreen there may be no focus widget at all; the dialog itself then takes the key.
        // Either way Return should reach the default OK button.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &d, Qt::Key_Return);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    // The Return key stores exactly what a click on OK stores.
    QCOMPARE(describe(record), describe(editedSample(2)));
}

void SetupdlgTest::cancellingChangesNothing_data() {
    // Three ways out that must all leave the dialog Rejected: the Abbrechen button, the Esc key
    // and closing the window.
    QTest::addColumn<Closer>("cancel");
    QTest::newRow("Abbrechen") << Closer(
        [](TTSetupdlg& d) { QTest::mouseClick(child<QPushButton>(d, "Button2"), Qt::LeftButton); });
    QTest::newRow("Esc") << Closer([](TTSetupdlg& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    // QDialog turns a close of its window into reject(), which is what the close box does.
    QTest::newRow("close box") << Closer([](TTSetupdlg& d) { d.close(); });
}

void SetupdlgTest::cancellingChangesNothing() {
    QFETCH(Closer, cancel);
    ScheduleRecord record = sampleRecord();
    TTSetupdlg dialog(record);
    editEveryPage(dialog);
    // Page 4 differs from the sample's 2, so a SyncMode stored by mistake would show.
    child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(4);
    QCOMPARE(runModal(dialog, cancel), int(QDialog::Rejected));
    QCOMPARE(describe(record), describe(sampleRecord()));
}

void SetupdlgTest::syncModeOutsideItsRangeBecomesHourlyEvenWhenCancelled_data() {
    QTest::addColumn<int>("stored");
    QTest::newRow("9") << 9;
    QTest::newRow("5") << 5;
    QTest::newRow("-1") << -1;
    QTest::newRow("most negative") << std::numeric_limits<int>::min();
}

void SetupdlgTest::syncModeOutsideItsRangeBecomesHourlyEvenWhenCancelled() {
    QFETCH(int, stored);
    ScheduleRecord record = sampleRecord();
    record.SyncMode = stored;
    TTSetupdlg dialog(record);
    // The constructor writes the corrected mode into the caller's record itself. That is why a
    // cancelled dialog still leaves 1 behind.
    QCOMPARE(record.SyncMode, 1);  // already by creation, without showing
    QCOMPARE(child<QTabWidget>(dialog, "PageControl1")->currentIndex(), 1);
    // Rejecting the dialog does not undo the correction the constructor made.
    runModal(dialog, [](TTSetupdlg& d) { d.reject(); });
    QCOMPARE(record.SyncMode, 1);
}

// A value the field cannot hold shows clamped; only OK writes the clamped value back.
void SetupdlgTest::numberOutsideItsRangeShowsClampedAndOkStoresIt() {
    ScheduleRecord record = sampleRecord();
    // 75 is above SpinEdit2's maximum of 59, and 0 is below SpinEdit1's minimum of 1.
    record.HourlyMinute = 75;
    record.MonthlyDay = 0;
    {
        TTSetupdlg dialog(record);
        QCOMPARE(child<QSpinBox>(dialog, "SpinEdit2")->value(), 59);
        QCOMPARE(child<QSpinBox>(dialog, "SpinEdit1")->value(), 1);
        // Cancelling must keep the raw out-of-range values even though the fields showed them
        // clamped.
        runModal(dialog, [](TTSetupdlg& d) { d.reject(); });
        QCOMPARE(record.HourlyMinute, 75);
        QCOMPARE(record.MonthlyDay, 0);
    }
    TTSetupdlg dialog(record);
    // click() emits the button's clicked signal without any mouse events. OK then writes the
    // clamped 59 and 1.
    runModal(dialog, [](TTSetupdlg& d) { child<QPushButton>(d, "Button1")->click(); });
    QCOMPARE(record.HourlyMinute, 59);
    QCOMPARE(record.MonthlyDay, 1);
}

// Calls the OK handler directly on a dialog that was never shown, with both number fields emptied.
void SetupdlgTest::emptiedNumberFieldsStoreTheirMinimum() {
    ScheduleRecord record = sampleRecord();
    TTSetupdlg dialog(record);
    for (const char* name : {"SpinEdit2", "SpinEdit1"}) {
        // Emptying the spin box's own line edit leaves its text blank without going through
        // setValue().
        auto* edit = child<QSpinBox>(dialog, name)->findChild<QLineEdit*>();
        QVERIFY(edit);
        edit->clear();
    }
    // Button1Click() is the handler behind OK; calling it stores without running exec().
    dialog.Button1Click();
    // An empty minute field stores 0 and an empty day field stores 1, the minimum of each field.
    QCOMPARE(record.HourlyMinute, 0);
    QCOMPARE(record.MonthlyDay, 1);
}

// The click on OK takes the focus from the emptied field first; the field must not fall back to
// its old value then.
void SetupdlgTest::emptiedNumberFieldsStoreTheirMinimumWhenOkIsClicked() {
    ScheduleRecord record = sampleRecord();
    TTSetupdlg dialog(record);
    // Page 4 is made current so the stored SyncMode also shows that OK went through.
    child<QTabWidget>(dialog, "PageControl1")->setCurrentIndex(4);
    runModal(dialog, [](TTSetupdlg& d) {
        QVERIFY(QTest::qWaitForWindowActive(&d));  // else the click moves no focus
        auto* day = child<QSpinBox>(d, "SpinEdit1");
        day->setFocus();
        // Ctrl+A selects the whole text, so the following Backspace leaves the field empty.
        QTest::keyClick(day, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(day, Qt::Key_Backspace);
        QCOMPARE(day->text(), QString());
        QTest::mouseClick(child<QPushButton>(d, "Button1"), Qt::LeftButton);
    });
    // 1 rather than the sample's 23 shows that the field did not fall back to its old value when
    // OK took the focus.
    QCOMPARE(record.MonthlyDay, 1);
    // Page 4 set before exec() became the stored mode.
    QCOMPARE(record.SyncMode, 4);
}

void SetupdlgTest::eachWeekdayBoxStoresItsOwnFlag_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("flag");  // 1 Sunday .. 7 Saturday
    QTest::newRow("Sonntag") << "CheckBox7" << 1;
    QTest::newRow("Montag") << "CheckBox1" << 2;
    QTest::newRow("Dienstag") << "CheckBox2" << 3;
    QTest::newRow("Mittwoch") << "CheckBox3" << 4;
    QTest::newRow("Donnerstag") << "CheckBox4" << 5;
    QTest::newRow("Freitag") << "CheckBox5" << 6;
    QTest::newRow("Samstag") << "CheckBox6" << 7;
}

void SetupdlgTest::eachWeekdayBoxStoresItsOwnFlag() {
    QFETCH(QString, box);
    QFETCH(int, flag);
    ScheduleRecord record = sampleRecord();
    // All eight entries start at 1, including index 0. A 0 afterwards therefore proves a write,
    // and index 0 staying at 1 proves it was not touched.
    record.WeeklyDays = {1, 1, 1, 1, 1, 1, 1, 1};
    TTSetupdlg dialog(record);
    // Every check box in the dialog must come up ticked from the all-ones flags; only the row's
    // box stays ticked afterwards.
    for (auto* each : dialog.findChildren<QCheckBox*>()) {
        QVERIFY(each->isChecked());
        each->setChecked(each->objectName() == box);
    }
    dialog.Button1Click();
    for (int f = 1; f <= 7; ++f)
        QVERIFY2(record.WeeklyDays[f] == (f == flag ? 1 : 0), qPrintable(QString::number(f)));
    QCOMPARE(record.WeeklyDays[0], 1);  // not a weekday: left alone
}

void SetupdlgTest::pickerEditKeepsTheDatePart_data() {
    QTest::addColumn<QString>("picker");
    QTest::newRow("interval") << "DateTimePicker5";
    QTest::newRow("daily") << "DateTimePicker1";
    QTest::newRow("weekly") << "DateTimePicker2";
    QTest::newRow("monthly") << "DateTimePicker4";
}

void SetupdlgTest::pickerEditKeepsTheDatePart() {
    QFETCH(QString, picker);
    // All four time fields get the same value, so a time stored from the wrong picker would change
    // a field that should stay `filled`.
    const DateTime filled = at(2000, 12, 30, 8, 0, 0);
    ScheduleRecord record;
    // The remaining fields keep their default-constructed values.
    record.IntervalTime = record.DailyTime = record.WeeklyTime = record.MonthlyTime = filled;
    TTSetupdlg dialog(record);
    auto* edit = dialog.findChild<QTimeEdit*>(picker);
    QVERIFY(edit);
    QCOMPARE(edit->time(), QTime(8, 0, 0));
    // Step the hour with the arrow key, as a user would, then set the rest.
    edit->setCurrentSection(QDateTimeEdit::HourSection);
    // With the hour section current, the Up key steps 8:00:00 to 9:00:00 as a user's arrow key
    // would.
    QTest::keyClick(edit, Qt::Key_Up);
    QCOMPARE(edit->time(), QTime(9, 0, 0));
    // The minutes are set directly, which gives 9:15:00 in the edited picker.
    edit->setTime(QTime(9, 15, 0));
    dialog.Button1Click();

    // The date 2000-12-30 must survive the edit; only the time of day changes.
    const DateTime edited = at(2000, 12, 30, 9, 15, 0);
    const std::array<std::pair<const char*, DateTime>, 4> stored{{
        {"DateTimePicker5", record.IntervalTime},
        {"DateTimePicker1", record.DailyTime},
        {"DateTimePicker2", record.WeeklyTime},
        {"DateTimePicker4", record.MonthlyTime},
    }};
    // The edited picker's field must hold 9:15, and the other three must still hold the value they
    // were filled with.
    for (const auto& [name, value] : stored)
        QVERIFY2(value == (picker == QLatin1String(name) ? edited : filled), name);
}

void SetupdlgTest::opensCentredOverItsOwner() {
    QWidget owner;
    // The owner is 353 wide and the dialog 308, so centring leaves (353 - 308) / 2 = 22.5 pixels
    // on each side, which can only be placed to the nearest pixel.
    owner.setGeometry(40, 30, 353, 133);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    ScheduleRecord record = sampleRecord();
    // Passing the owner as parent is what the dialog centres on.
    TTSetupdlg dialog(record, &owner);
    QPoint centre;
    // The geometry is read inside the modal run, after the dialog has been placed on showing.
    runModal(dialog, [&centre](TTSetupdlg& d) { centre = d.geometry().center(); });
    const QPoint ownerCentre = owner.geometry().center();
    // The two pixels of Manhattan distance allow for that half-pixel rounding on each axis.
    QVERIFY2((centre - ownerCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("centre %1,%2").arg(centre.x()).arg(centre.y())));
}

void SetupdlgTest::grabPages() {
    // The test is skipped unless TALVANIR_GRAB_DIR is set.
    const QByteArray dir = qgetenv("TALVANIR_GRAB_DIR");
    if (dir.isEmpty()) QSKIP("TALVANIR_GRAB_DIR not set");
    ScheduleRecord record = sampleRecord();
    TTSetupdlg dialog(record);
    // The dialog is shown and exposed first, so grab() renders laid-out pages.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* pages = child<QTabWidget>(dialog, "PageControl1");
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        // Each picture is named after its page's object name, for example setupdlg-TabSheet5.png.
        const QString file =
            QDir(QString::fromLocal8Bit(dir))
                .filePath(QStringLiteral("setupdlg-%1.png").arg(pages->widget(i)->objectName()));
        // A failed save, such as one into a folder that does not exist, fails the test.
        QVERIFY(dialog.grab().save(file));
    }
}

QTEST_MAIN(SetupdlgTest)
#include "setupdlg_test.moc"
