#include "app/commandline.h"
#include "app/context.h"
#include "app/sharedstate.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "app/translations.h"
#include "desktop/globalkeys.h"
#include "desktop/hotkeys.h"
#include "desktop/sessionbus.h"
#include "desktop/tray.h"
#include "playback/random.h"
#include "services/clock.h"
#include "services/filename.h"
#include "services/system.h"
#include "ui/accessiblenames.h"
#include "ui/appicon.h"
#include "ui/dialogs.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QSessionManager>

#include <cstdlib>
#include <memory>
#include <unistd.h>

int main(int argc, char *argv[])
{
    using namespace tarvelo;

    // --help and --version are answered before anything connects to a display.
    QStringList early;
    for (int i = 1; i < argc; ++i)
        early.append(QString::fromLocal8Bit(argv[i]));
    if (app::asksForInformationOnly(early)) {
        const app::CommandLine line = app::parseCommandLine(early, QDir::currentPath());
        if (line.exitCode)
            return app::printAndExitCode(line);
    }

    // Opacity, placing a window and global key grabs are X11 facilities: on a Wayland
    // session the program runs through XWayland, unless the user chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    SharedState &state = createSharedState();
    std::atexit(releaseSharedState);

    QApplication app(argc, argv);
    // Qt has taken its own options (-platform, -display ...) out of argv by now. The rest
    // are read as file names, their bytes kept, and so is the working folder they are
    // relative to.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(services::fileNameFromBytes(argv[i]));
    const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    const app::CommandLine line = app::parseCommandLine(
        arguments, cwd ? services::fileNameFromBytes(cwd.get()) : QDir::currentPath());
    if (line.exitCode)
        return app::printAndExitCode(line);
    // One copy runs: the name on the session bus is claimed before anything else of the
    // start-up. A copy that finds it taken ("Open with", a second start, several files opened
    // at once) hands its files to the one that holds it and ends unseen.
    const desktop::ClaimResult instance = desktop::claimSingleInstance(line.files);
    if (instance.handedOver)
        return 0;
    app::loadSystemTranslations(app);
    QApplication::setApplicationName(QStringLiteral("Tarvelo"));
    // No application display name: Qt on X11 would append it to every window title, and the
    // titles are the program's own texts.
    QApplication::setDesktopFileName(QStringLiteral("tarvelo"));
    // The program ends through its own close and exit paths; hiding the main window to the
    // tray must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    const QIcon icon = ui::appIcon();
    QApplication::setWindowIcon(icon);

    const std::unique_ptr<services::AudioPlayer> player = services::makeSystemAudioPlayer();
    const std::unique_ptr<services::Mixer> mixer = services::makeSystemMixer();
    services::SystemClock clock;
    ui::SystemDialogs dialogs;
    playback::RandomSource random;

    ui::MainWindow window;
    window.setWindowIcon(icon);
    window.centreOnPrimaryScreen();
    ui::nameUncaptionedControls(window);
    desktop::TrayIcon tray(icon);
    const std::unique_ptr<desktop::GlobalKeys> keys = desktop::makeSystemGlobalKeys();
    desktop::HotkeyRegistry hotkeys(*keys);

    AppContext ctx { state, window, *player, *mixer, clock, dialogs, tray, random };
    ctx.hotkeys = &hotkeys;

    // Log-off and shut-down ask the same question as closing the window; Cancel asks the
    // session not to end.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&ctx](QSessionManager &sm) {
        if (sm.allowsInteraction()) {
            const bool mayEnd = confirmSessionEnd(ctx);
            sm.release();
            if (!mayEnd)
                sm.cancel();
        }
    });

    loadMainWindow(ctx);
    app::openFiles(ctx, line.files);
    if (instance.claim)
        instance.claim->receiveFiles(
            [&ctx](const QStringList &paths) { app::openFiles(ctx, paths); });
    const auto onBus = desktop::publishOnSessionBus(ctx);
    const int code = QApplication::exec();

    player->StopPlayback();
    tray.removeTrayIcon();
    releaseSharedState();
    return code;
}
