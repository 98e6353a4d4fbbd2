// The self-pipe: the handler does nothing but write(2), which is async-signal-safe.
#include "desktop/shutdownsignals.h"

#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>

#include <QSocketNotifier>

namespace desktop {

namespace {

// The pipe's read and write ends are shared by the handler and the notifier. They stay -1 until
// installShutdownSignalHandlers creates them.
int g_pipe[2] = {-1, -1};
constexpr std::array<int, 3> kShutdownSignals{SIGTERM, SIGINT, SIGHUP};

// errno is restored so that the interrupted code never sees the write's errno. The write end is
// non-blocking, so a full pipe drops the byte instead of stalling the handler.
void onSignal(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

bool installShutdownSignalHandlers() {
    // A second call reuses the existing pipe.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (const int signalNumber : kShutdownSignals)
        ok = ::sigaction(signalNumber, &action, nullptr) == 0 && ok;
    return ok;
}

ShutdownSignalNotifier::ShutdownSignalNotifier(QObject* parent) : QObject(parent) {
    // Without a pipe, no notifier is made and received is never emitted.
    if (g_pipe[0] < 0) return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ShutdownSignalNotifier::readPipe);
}

void ShutdownSignalNotifier::readPipe() {
    // Drains every pending byte (the read end is non-blocking), emitting once per signal caught.
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) emit received(byte);
}

}  // namespace desktop
