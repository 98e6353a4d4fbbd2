// A stand-in for systemd-timedated on a test's private system bus: serves SetTime(x usec_utc,
// b relative, b interactive) as org.freedesktop.timedate1, setting nothing: it records the call
// in a file or answers a given D-Bus error, at once or, as while polkit asks the user, once the
// file after --hold-until exists. Prints "ready" once it owns the name.
//   mocktimedated --record FILE | --error ERROR_NAME [--hold-until FILE]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <utility>

namespace {

class MockTimedate : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")

public:
    MockTimedate(QString recordPath, QString errorName, QString releasePath)
        : m_recordPath(std::move(recordPath)),
          m_errorName(std::move(errorName)),
          m_releasePath(std::move(releasePath)) {
        connect(&m_releaseCheck, &QTimer::timeout, this, &MockTimedate::releaseWhenAsked);
        if (!m_releasePath.isEmpty()) m_releaseCheck.start(20);
    }

public slots:
    void SetTime(qlonglong usecUtc, bool relative, bool interactive) {
        QDBusMessage answer;
        if (!m_errorName.isEmpty()) {
            answer =
                message().createErrorReply(m_errorName, QStringLiteral("refused by the stand-in"));
        } else {
            QFile file(m_recordPath);
            if (file.open(QIODevice::Append | QIODevice::Text)) {
                // The header flag tells polkit whether it may prompt, beside the interactive
                // argument.
                QTextStream(&file) << "SetTime " << usecUtc << " relative=" << relative
                                   << " interactive=" << interactive << " allow-interactive="
                                   << message().isInteractiveAuthorizationAllowed() << "\n";
                answer = message().createReply();
            } else {
                answer = message().createErrorReply(QStringLiteral("org.example.Mock.CannotRecord"),
                                                    file.errorString());
            }
        }
        setDelayedReply(true);
        m_held << answer;
        releaseWhenAsked();
    }

private:
    void releaseWhenAsked() {
        if (!m_releasePath.isEmpty() && !QFile::exists(m_releasePath)) return;
        for (const QDBusMessage& answer : std::as_const(m_held)) {
            QDBusConnection::systemBus().send(answer);
        }
        m_held.clear();
    }

    QString m_recordPath;
    QString m_errorName;
    QString m_releasePath;
    QTimer m_releaseCheck;
    QList<QDBusMessage> m_held;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool hold = args.size() == 5 && args[3] == QStringLiteral("--hold-until");
    if ((args.size() != 3 && !hold) || (args[1] != "--record" && args[1] != "--error")) {
        std::fprintf(stderr,
                     "usage: mocktimedated --record FILE | --error ERROR_NAME "
                     "[--hold-until FILE]\n");
        return 2;
    }
    MockTimedate mock(args[1] == "--record" ? args[2] : QString(),
                      args[1] == "--error" ? args[2] : QString(), hold ? args[4] : QString());

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "mocktimedated: no bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/timedate1"), &mock,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.timedate1"))) {
        std::fprintf(stderr, "mocktimedated: cannot serve: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "mocktimedated.moc"
