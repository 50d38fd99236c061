#include "volume/fades.h"

#include "services/clock.h"
#include "services/mixer.h"
#include "state/context.h"
#include "state/sharedstate.h"

namespace tarvelo::volume {

namespace {

constexpr int kSteps = 10;
constexpr int kStepMs = 100;

// A fade that the program's end has come upon leaves the line at the level from before it,
// not at some level half way down, which the sound server would keep for the next login.
bool endComesFirst(AppContext &ctx)
{
    if (!ctx.endRequested || !ctx.endRequested())
        return false;
    ctx.mixer.SetVolume(ctx.state.savedVolume, ctx.state.savedVolume);
    return true;
}

} // namespace

bool fadeOutVolume(AppContext &ctx)
{
    SharedState &s = ctx.state;
    // One variable for both channels: on a stereo line it ends up with the right channel.
    ctx.mixer.GetVolume(s.savedVolume, s.savedVolume);
    s.fadeStep = s.savedVolume / 10;
    ctx.levelSaved = true;
    int level = s.savedVolume;
    for (int i = 0; i < kSteps; ++i) {
        if (endComesFirst(ctx))
            return false;
        level -= s.fadeStep;
        ctx.mixer.SetVolume(level, level);
        ctx.clock.sleepMs(kStepMs);
    }
    if (endComesFirst(ctx))
        return false;
    // The ten steps stop up to 9 above silence.
    ctx.mixer.SetVolume(0, 0);
    return true;
}

bool fadeInVolume(AppContext &ctx)
{
    int level = 0;
    for (int i = 0; i < kSteps; ++i) {
        if (endComesFirst(ctx))
            return false;
        level += ctx.state.fadeStep;
        ctx.mixer.SetVolume(level, level);
        ctx.clock.sleepMs(kStepMs);
    }
    return true;
}

} // namespace tarvelo::volume
