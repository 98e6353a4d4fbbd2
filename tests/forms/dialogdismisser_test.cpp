// The dismissal of dialogs when the program is told to end: no modal loop keeps it waiting.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "forms/dialogdismisser.h"

class DialogDismisserTest : public QObject {
    Q_OBJECT

private slots:
    // Once started, the open box closes, and so does each box shown afterwards: every modal loop
    // returns by itself (a watchdog rejects whatever is still open after five seconds).
    void dialogsCloseOnceTheEndIsRequested() {
        forms::DialogDismisser dismisser;
        bool stuck = false;
        QTimer watchdog;
        watchdog.setInterval(5000);
        connect(&watchdog, &QTimer::timeout, this, [&stuck] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                stuck = true;
                dialog->reject();
            }
        });
        watchdog.start();
        QMessageBox open(QMessageBox::Critical, QStringLiteral("Talvanir"), QStringLiteral("1"));
        QTimer::singleShot(0, &dismisser, &forms::DialogDismisser::start);
        open.exec();
        QVERIFY(!stuck);
        QVERIFY(dismisser.started());
        for (int i = 0; i < 3; ++i) {
            QMessageBox later(QMessageBox::Critical, QStringLiteral("Talvanir"),
                              QString::number(i + 2));
            later.exec();
            QVERIFY(!stuck);
        }
    }
};

QTEST_MAIN(DialogDismisserTest)
#include "dialogdismisser_test.moc"
