// Talvanir's entry point: one instance per user (a lock named "TTalvanirQuorvel"), the main
// window with its creation step, the hidden schedule dialog, the event loop.
// SIGTERM, SIGINT, SIGHUP and the session's end close the window in order, saving the settings.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QIcon>
#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include "desktop/instancelock.h"
#include "desktop/shutdownsignals.h"
#include "desktop/timedatedclock.h"
#include "forms/setupdlg.h"
#include "forms/talvanirquorvel.h"
#include "sync/linuxclock.h"
#include "sync/posixnetwork.h"

int main(int argc, char* argv[]) {
    // A signal that comes during start-up waits in the handlers' pipe until the loop runs.
    if (!desktop::installShutdownSignalHandlers())
        std::fputs(
            "talvanir: SIGTERM, SIGINT and SIGHUP cannot be caught; they end the program "
            "without saving the settings\n",
            stderr);

    desktop::InstanceLock lock;
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (lock.acquire(runtimeDir != nullptr ? runtimeDir : "") ==
        desktop::InstanceLock::State::HeldByAnother)
        return EXIT_SUCCESS;  // the running instance is left exactly as it is

    // The window is small and its one steady repaint is the clock face, once a second. With
    // shared-memory images each of those repaints would first wait for the X server (a round
    // trip) to save copying a few kilobytes; the images go over the connection instead. Only
    // the X11 platform reads the variable, at its start, and no child process inherits it.
    const bool presetByUser = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (!presetByUser) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication application(argc, argv);
    if (!presetByUser) qunsetenv("QT_XCB_NO_MITSHM");
    QApplication::setApplicationName(QStringLiteral("Talvanir"));
    QApplication::setDesktopFileName(QStringLiteral("example.quorvel.Talvanir"));
    // Only the main window's close ends the program: a dialog closed while the window is
    // hidden in the tray must not.
    QApplication::setQuitOnLastWindowClosed(false);

    desktop::TimedatedClock clock(std::make_unique<timesync::LinuxClock>());
    // Shared with the synchronisation's worker thread, which may still wait when the window goes.
    forms::TTalvanirQuorvel window(clock, std::make_shared<timesync::PosixNetwork>());
    QApplication::setWindowIcon(window.windowIcon());
    QObject::connect(&window, &forms::TTalvanirQuorvel::closed, &application,
                     [] { QCoreApplication::exit(EXIT_SUCCESS); });

    // Created once and never shown; the dialog's fill step brings a stored SyncMode into 0..4.
    forms::TTSetupdlg setupDialog(window.scheduleRecord());

    desktop::ShutdownSignalNotifier shutdownSignals;
    QObject::connect(&shutdownSignals, &desktop::ShutdownSignalNotifier::received, &window,
                     [&window](int) { window.close(); });
#ifndef QT_NO_SESSIONMANAGER
    // The session asks before it ends (the close query); when it ends, the loop quits.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.FormCloseQuery(); });
#endif
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &window, [&window] {
        if (!window.hasClosed()) window.close();
    });

    return application.exec();
}
