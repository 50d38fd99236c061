#include "app/context.h"

#include "ui/schedulewindow.h"

namespace tarvelo {

// Out of line, where the schedule window's type is complete.
AppContext::AppContext(SharedState &state, ui::MainWindow &window, services::AudioPlayer &player,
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

AppContext::~AppContext() = default;

} // namespace tarvelo
