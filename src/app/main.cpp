// Talvanir's entry point: the command line, one instance per user (a lock named
// "TTalvanirQuorvel"), the main window with its creation step, the hidden schedule dialog, the
// event loop. SIGTERM, SIGINT, SIGHUP and the session's end close the window in order, saving
// the settings, also while a box of the start-up is open.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include "desktop/commandline.h"
#include "desktop/instancelock.h"
#include "desktop/shutdownsignals.h"
#include "desktop/timedatedclock.h"
#include "forms/dialogdismisser.h"
#include "forms/setupdlg.h"
#include "forms/talvanirquorvel.h"
#include "sync/linuxclock.h"
#include "sync/posixnetwork.h"

namespace {

// The variable's value when it names an absolute folder (the XDG rule), otherwise empty.
std::string absoluteFolder(const char* variable) {
    const char* value = std::getenv(variable);
    return (value != nullptr && *value == '/') ? value : "";
}

constexpr int kUsageError = 2;  // the exit status of a command-line error, as for shell tools

}  // namespace

int main(int argc, char* argv[]) {
    // Answered before anything else: no display, no lock, no settings file.
    const desktop::CommandLine commandLine =
        desktop::parseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
    switch (commandLine.action) {
        case desktop::CommandLine::Action::Help:
            std::fputs(desktop::usageText().c_str(), stdout);
            return EXIT_SUCCESS;
        case desktop::CommandLine::Action::Version:
            std::fputs(desktop::versionText().c_str(), stdout);
            return EXIT_SUCCESS;
        case desktop::CommandLine::Action::Error:
            std::fprintf(stderr, "%s\n", commandLine.error.c_str());
            return kUsageError;
        case desktop::CommandLine::Action::Run:
            break;
    }

    // A signal that comes during start-up waits in the handlers' pipe until the loop runs.
    if (!desktop::installShutdownSignalHandlers())
        std::fputs(
            "talvanir: SIGTERM, SIGINT and SIGHUP cannot be caught; they end the program "
            "without saving the settings\n",
            stderr);

    desktop::InstanceLock lock;
    const desktop::InstanceLock::State locked =
        lock.acquire(absoluteFolder("XDG_RUNTIME_DIR"), desktop::InstanceLock::temporaryBase());
    if (locked == desktop::InstanceLock::State::HeldByAnother)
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

    // Heard from here on, also inside the event loop of a box that the start-up shows (an
    // unreadable date-time text, say): the boxes close, and so does the window once it is
    // complete.
    forms::DialogDismisser dialogs;
    QPointer<forms::TTalvanirQuorvel> mainWindow;
    desktop::ShutdownSignalNotifier shutdownSignals;
    QObject::connect(&shutdownSignals, &desktop::ShutdownSignalNotifier::received, &application,
                     [&dialogs, &mainWindow](int) {
                         dialogs.start();
                         if (mainWindow) mainWindow->close();
                     });

    if (locked == desktop::InstanceLock::State::Unavailable) {
        QStringList folders;
        for (const std::string& folder : lock.foldersTried())
            folders << QString::fromStdString(folder);
        QMessageBox::critical(
            nullptr, QStringLiteral("Talvanir"),
            QStringLiteral("Die Sperre gegen einen zweiten Start lässt sich nicht anlegen "
                           "(versucht: %1). Talvanir wird beendet.")
                .arg(folders.join(QStringLiteral(", "))));
        return EXIT_FAILURE;
    }

    desktop::TimedatedClock clock(std::make_unique<timesync::LinuxClock>());
    // Shared with the synchronisation's worker thread, which may still wait when the window goes.
    forms::TTalvanirQuorvel window(clock, std::make_shared<timesync::PosixNetwork>());
    QApplication::setWindowIcon(window.windowIcon());
    QObject::connect(&window, &forms::TTalvanirQuorvel::closed, &application,
                     [] { QCoreApplication::exit(EXIT_SUCCESS); });

    // Created once and never shown; the dialog's fill step brings a stored SyncMode into 0..4.
    forms::TTSetupdlg setupDialog(window.scheduleRecord());

    mainWindow = &window;
    // A signal that came during the creation step: the window closes as soon as the loop runs.
    if (dialogs.started())
        QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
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
