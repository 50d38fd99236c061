#pragma once

#include "playback/skipguard.h"

#include <QTimer>

namespace tarvelo {

struct SharedState;
namespace ui {
class MainWindow;
class Dialogs;
} // namespace ui
namespace desktop {
class TrayIcon;
} // namespace desktop
namespace services {
class AudioPlayer;
class Mixer;
class Clock;
} // namespace services
namespace playback {
class RandomSource;
} // namespace playback

// What the commands work on: the shared state, the main window with its controls, and the
// platform facilities. The program makes one from the real facilities; tests make their own
// from test doubles. It owns nothing.
struct AppContext
{
    AppContext(SharedState &state, ui::MainWindow &window, services::AudioPlayer &player,
               services::Mixer &mixer, services::Clock &clock, ui::Dialogs &dialogs,
               desktop::TrayIcon &tray, playback::RandomSource &random)
        : state(state)
        , window(window)
        , player(player)
        , mixer(mixer)
        , clock(clock)
        , dialogs(dialogs)
        , tray(tray)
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
    desktop::TrayIcon &tray;
    playback::RandomSource &random;

    // Set once a close or exit has got past its question, for the little time the program
    // still runs: a second request that arrives while the fade-out runs is ignored, so the
    // program ends once.
    bool ending = false;

    // Runs while the program, faded out, waits for the session it agreed to end to end it.
    // When it runs out the session has gone on, and the window comes back.
    QTimer sessionEndWait;

    // The run of tracks that ended before playing, which stops the endless skipping through
    // a playlist of undecodable files.
    playback::SkipGuard skipGuard {};
};

} // namespace tarvelo
