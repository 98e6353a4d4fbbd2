// SIGTERM, SIGINT and SIGHUP (a logout, kill, Ctrl+C) end the program in order, with its settings
// saved. The signal handler only writes the signal's number into a pipe (the self-pipe trick);
// the event loop reads it and the main window closes as after "Programm beenden".
#pragma once

#include <QObject>

class QSocketNotifier;

namespace desktop {

// Installs the handlers. Call once, early: a signal that comes before the event loop runs waits
// in the pipe. False when the pipe or a handler could not be set up.
[[nodiscard]] bool installShutdownSignalHandlers();

// Delivers the caught signals on the event loop; create it after the application object.
class ShutdownSignalNotifier : public QObject {
    Q_OBJECT

public:
    explicit ShutdownSignalNotifier(QObject* parent = nullptr);

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace desktop
