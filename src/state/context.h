#pragma once

#include "state/desktopshell.h"
#include "state/nextpick.h"
#include "state/skipguard.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tarvelo {

struct SharedState;
namespace ui {
class MainWindow;
class Dialogs;
class ScheduleWindow;
} // namespace ui
namespace desktop {
class TrayIcon;
class HotkeyRegistry;
} // namespace desktop
namespace services {
class AudioPlayer;
class Mixer;
class Clock;
} // namespace services
namespace playback {
class RandomSource;
} // namespace playback

// Deletes the schedule window. Defined where the window is made (schedule/), so that this
// header needs no more than the window's name.
struct ScheduleWindowDeleter
{
    void operator()(ui::ScheduleWindow *window) const;
};

// What the commands work on: the shared state, the main window with its controls, and the
// platform facilities. The program makes one from the real facilities; tests make their own
// from test doubles. Of the windows it owns only the schedule window, which the first press
// of the schedule button creates and which then lives as long as the program.
struct AppContext
{
    AppContext(SharedState &state, ui::MainWindow &window, services::AudioPlayer &player,
               services::Mixer &mixer, services::Clock &clock, ui::Dialogs &dialogs,
               desktop::TrayIcon &tray, DesktopShell &shell, playback::RandomSource &random)
        : state(state)
        , window(window)
        , player(player)
        , mixer(mixer)
        , clock(clock)
        , dialogs(dialogs)
        , tray(tray)
        , shell(shell)
        , random(random)
    {}
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    SharedState &state;
    ui::MainWindow &window;
    services::AudioPlayer &player;
    services::Mixer &mixer;
    services::Clock &clock;
    ui::Dialogs &dialogs;
    // The tray entry itself, for the desktop integration and for the program's start and
    // end; the commands reach it through `shell`.
    desktop::TrayIcon &tray;
    // The desktop as the commands reach it: the tray tip, the taskbar, the compositor, the
    // hotkeys' commands.
    DesktopShell &shell;
    playback::RandomSource &random;

    // The system-wide hotkeys; set by the program before start-up. Without it every
    // registration counts as refused.
    desktop::HotkeyRegistry *hotkeys = nullptr;

    // Set once a close or exit has got past its question, or an end came from outside, for
    // the little time the program still runs: a second request that arrives while the
    // fade-out runs is ignored, so the program ends once. Once set, the program ends: the
    // event loops that run are told to end (a modal loop returns as if cancelled), the
    // start-up does no more steps, and the main loop does not start.
    bool ending = false;

    // True once the program is being ended from outside: a signal to end has come, or the
    // connection to the display is lost. The volume fades look at it before each step. Unset
    // in tests that do not give it.
    std::function<bool()> endRequested;

    // Whether savedVolume holds a level read from the mixer: at start-up, or the first time
    // the line could be read after it (a sound server that started after the program), or
    // by a fade-out.
    bool levelSaved = false;

    // Runs while the program, faded out, waits for the session it agreed to end to end it.
    // When it runs out the session has gone on, and the window comes back.
    QTimer sessionEndWait;

    // The run of tracks that ended before playing, which stops the endless skipping through
    // a playlist of undecodable files.
    SkipGuard skipGuard {};

    // The track chosen to follow the current one when the player asked ahead of its end;
    // the next nextCommand plays it, so that the track heard without a gap is the one the
    // commands go on with.
    std::optional<NextPick> nextPick;

    // The last local wall-clock second the schedule has matched, so that every second is
    // matched once, in order, however the main timer's ticks fall. Empty while the schedule
    // is not running.
    std::optional<std::int64_t> lastMatchedSecond;

    // Created on first use; see above. Last, so that nothing is built after it.
    std::unique_ptr<ui::ScheduleWindow, ScheduleWindowDeleter> scheduleWindow;
};

} // namespace tarvelo
