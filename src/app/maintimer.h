#pragma once

namespace tarvelo {

struct AppContext;

// Binds the main window's 1000 ms timer to mainTimerTick.
void startMainTimer(AppContext &ctx);

// One tick: brings the volume display in step with the system, so that a level or mute
// changed by another program shows within a second.
void mainTimerTick(AppContext &ctx);

} // namespace tarvelo
