#include "app/commandline.h"
#include "app/endsignals.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "app/translations.h"
#include "desktop/displaylink.h"
#include "desktop/globalkeys.h"
#include "desktop/hotkeys.h"
#include "desktop/sessionbus.h"
#include "desktop/systemshell.h"
#include "desktop/tray.h"
#include "desktop/traymenu.h"
#include "playback/random.h"
#include "playlist/addtracks.h"
#include "schedule/givenschedule.h"
#include "services/clock.h"
#include "services/filename.h"
#include "services/system.h"
#include "state/context.h"
#include "state/sharedstate.h"
#include "ui/appicon.h"
#include "ui/dialogs.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// The mixer, for an end through exit(): Qt's X11 plugin ends the program that way when the
// connection to the display breaks, and the volume a fade has just put back must still
// reach the sound server.
tarvelo::services::Mixer *mixerAtExit = nullptr;

void finishMixerWritesAtExit()
{
    if (mixerAtExit)
        tarvelo::services::finishMixerWrites(*mixerAtExit);
}

// What another copy handed over: its files, as a drop of them, then its schedule. The other
// copy has checked every period already; one that does not read is left out. Transport
// commands run right after the answer has gone back, so that the other copy ends at once
// even when one of them fades or opens the add dialog. A start that hands over nothing
// shows the window, as a user who starts a running program expects.
void takeHandover(tarvelo::AppContext &ctx, const tarvelo::desktop::Handover &h)
{
    using namespace tarvelo;
    if (h.asksToShow()) {
        if (!ctx.ending)
            desktop::showMainWindow(ctx);
        return;
    }
    if (!h.transport.isEmpty()) {
        QTimer::singleShot(0, &ctx.window, [&ctx, commands = h.transport] {
            for (const QString &c : commands)
                if (!ctx.ending)
                    app::runTransportCommand(ctx, c);
        });
    }
    playlist::openFiles(ctx, h.files);
    QList<schedule::GivenPeriod> given;
    for (const QString &text : h.periods)
        if (const auto period = schedule::parseGivenPeriod(text);
            period && given.size() < schedule::kMaxGivenPeriods)
            given.append(*period);
    if (!given.isEmpty() || h.startSchedule)
        schedule::takeGivenSchedule(ctx, given, h.startSchedule);
}

// Hands the transport commands of the command line to the copy that runs; nothing is
// started here, and no display is needed.
int sendTransportCommands(const tarvelo::app::CommandLine &line)
{
    using tarvelo::desktop::CommandDelivery;
    const tarvelo::desktop::CommandResult sent =
        tarvelo::desktop::handTransportCommands(line.transport);
    QString problem;
    switch (sent.delivery) {
    case CommandDelivery::Taken:
        return 0;
    case CommandDelivery::NoCopy:
        problem = QStringLiteral("Tarvelo is not running");
        break;
    case CommandDelivery::NoBus:
        problem = QStringLiteral("no session bus, so no running Tarvelo can be reached");
        break;
    case CommandDelivery::Refused:
        problem = QStringLiteral("the running Tarvelo refused it: ") + sent.error;
        break;
    }
    std::fputs(QStringLiteral("tarvelo: --%1: %2\n")
                   .arg(line.transport.join(QStringLiteral(" --")), problem)
                   .toLocal8Bit()
                   .constData(),
               stderr);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace tarvelo;

    // --help, --version and a bad --period are answered before anything connects to a
    // display.
    QStringList early;
    for (int i = 1; i < argc; ++i)
        early.append(QString::fromLocal8Bit(argv[i]));
    {
        const app::CommandLine line = app::parseCommandLine(early, QDir::currentPath());
        if (line.exitCode && (line.answerBeforeDisplay || app::asksForInformationOnly(early)))
            return app::printAndExitCode(line);
        // Transport commands only go to the copy that runs: the bus is all they need.
        if (!line.exitCode && !line.transport.isEmpty()) {
            const QCoreApplication core(argc, argv);
            return sendTransportCommands(line);
        }
    }

    // Opacity, placing a window and global key grabs are X11 facilities: on a Wayland
    // session the program runs through XWayland, unless the user chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // Everything the commands share, for the whole run: declared before all that refers to it.
    SharedState state;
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
    // Qt's own options hid the transport commands from the first look.
    if (!line.transport.isEmpty())
        return sendTransportCommands(line);
    // One copy runs: the name on the session bus is claimed before anything else of the
    // start-up. A copy that finds it taken ("Open with", a second start, several files opened
    // at once, a schedule for the running player) hands its files and schedule to the one
    // that holds it and ends unseen.
    desktop::Handover mine { line.files, {}, line.startSchedule, {} };
    for (const schedule::GivenPeriod &p : line.periods)
        mine.periods.append(schedule::givenPeriodText(p));
    const desktop::ClaimResult instance = desktop::claimSingleInstance(mine);
    if (instance.handedOver)
        return 0;
    if (!instance.refused.isEmpty()) {
        std::fputs(QStringLiteral("tarvelo: Tarvelo already runs, and did not take what this "
                                  "start hands to it: %1\n")
                       .arg(instance.refused)
                       .toLocal8Bit()
                       .constData(),
                   stderr);
        return 1;
    }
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
    mixerAtExit = mixer.get();
    std::atexit(finishMixerWritesAtExit);
    services::SystemClock clock;
    ui::SystemDialogs dialogs;
    playback::RandomSource random;

    ui::MainWindow window;
    window.setWindowIcon(icon);
    window.centreOnPrimaryScreen();
    desktop::TrayIcon tray(icon);
    desktop::SystemShell shell(tray);
    const std::unique_ptr<desktop::GlobalKeys> keys = desktop::makeSystemGlobalKeys();
    desktop::HotkeyRegistry hotkeys(*keys);

    AppContext ctx { state, window, *player, *mixer, clock, dialogs, tray, shell, random };
    ctx.hotkeys = &hotkeys;
    ctx.endRequested = [] { return app::endSignalCaught() || desktop::displayConnectionLost(); };
    // SIGTERM, SIGINT and SIGHUP end the program as the tray's exit does, without its
    // question, from whichever event loop runs when they come; a volume fade that they come
    // upon puts the volume back first.
    const app::EndSignals endSignals([&ctx] { exitWithoutQuestion(ctx); });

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

    int code = 0;
    loadMainWindow(ctx);
    // An end that came during the start-up (a signal while the hotkey warning showed, or
    // while the desktop portal was asked) has closed the modal loop it came in, and Qt's main
    // loop would forget it when it starts: the program ends here instead.
    if (!ctx.ending) {
        playlist::openFiles(ctx, line.files);
        if (line.givesSchedule())
            schedule::takeGivenSchedule(ctx, line.periods, line.startSchedule);
        if (instance.claim)
            instance.claim->receive([&ctx](const desktop::Handover &h) { takeHandover(ctx, h); });
        const auto onBus = desktop::publishOnSessionBus(ctx);
        // A schedule given to start with an empty list has opened the file dialog.
        if (!ctx.ending)
            code = QApplication::exec();
    }

    player->StopPlayback();
    tray.removeTrayIcon();
    // The mixer's destructor waits for its writes itself.
    mixerAtExit = nullptr;
    return code;
}
