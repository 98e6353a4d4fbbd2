// A stand-in for systemd-timedated on a test's private system bus (DBUS_SYSTEM_BUS_ADDRESS):
// owns org.freedesktop.timedate1 and serves SetTime(x usec_utc, b relative, b interactive) at
// /org/freedesktop/timedate1. It sets nothing: it appends the arguments to a file, or answers
// with a given D-Bus error. Prints "ready" once it owns the name.
//   mocktimedated --record FILE
//   mocktimedated --error ERROR_NAME
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTextStream>
#include <cstdio>
#include <utility>

namespace {

class MockTimedate : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")

public:
    MockTimedate(QString recordPath, QString errorName)
        : m_recordPath(std::move(recordPath)), m_errorName(std::move(errorName)) {}

public slots:
    void SetTime(qlonglong usecUtc, bool relative, bool interactive) {
        if (!m_errorName.isEmpty()) {
            sendErrorReply(m_errorName, QStringLiteral("refused by the stand-in"));
            return;
        }
        QFile file(m_recordPath);
        if (!file.open(QIODevice::Append | QIODevice::Text)) {
            sendErrorReply(QStringLiteral("org.example.Mock.CannotRecord"), file.errorString());
            return;
        }
        // The header flag tells polkit whether it may prompt, beside the interactive argument.
        QTextStream(&file) << "SetTime " << usecUtc << " relative=" << relative
                           << " interactive=" << interactive
                           << " allow-interactive=" << message().isInteractiveAuthorizationAllowed()
                           << "\n";
    }

private:
    QString m_recordPath;
    QString m_errorName;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != "--record" && args[1] != "--error")) {
        std::fprintf(stderr, "usage: mocktimedated --record FILE | --error ERROR_NAME\n");
        return 2;
    }
    MockTimedate mock(args[1] == "--record" ? args[2] : QString(),
                      args[1] == "--error" ? args[2] : QString());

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
