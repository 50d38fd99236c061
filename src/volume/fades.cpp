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
    putSavedLevelBack(ctx);
    return true;
}

// A fade's write. Without a level ever read there is no level to fade from or back to: the
// fade keeps its time and writes nothing, and the line stays where it is.
void setLevel(AppContext &ctx, int level)
{
    if (ctx.levelSaved)
        ctx.mixer.SetVolume(level, level);
}

} // namespace

bool fadeOutVolume(AppContext &ctx)
{
    SharedState &s = ctx.state;
    // One variable for both channels: on a stereo line it ends up with the right channel.
    // A failed read (a sound server that has just restarted, its line not open again yet) is
    // no level to come back to: savedVolume keeps the last level known, and the fade goes
    // from there.
    int read = -1;
    if (ctx.mixer.GetVolume(read, read) == 1 && read >= 0) {
        s.savedVolume = read;
        s.fadeStep = read / 10;
        ctx.levelSaved = true;
    }
    int level = s.savedVolume;
    for (int i = 0; i < kSteps; ++i) {
        if (endComesFirst(ctx))
            return false;
        level -= s.fadeStep;
        setLevel(ctx, level);
        ctx.clock.sleepMs(kStepMs);
    }
    if (endComesFirst(ctx))
        return false;
    // The ten steps stop up to 9 above silence.
    setLevel(ctx, 0);
    return true;
}

bool fadeInVolume(AppContext &ctx)
{
    int level = 0;
    for (int i = 0; i < kSteps; ++i) {
        if (endComesFirst(ctx))
            return false;
        level += ctx.state.fadeStep;
        setLevel(ctx, level);
        ctx.clock.sleepMs(kStepMs);
    }
    return true;
}

void putSavedLevelBack(AppContext &ctx)
{
    setLevel(ctx, ctx.state.savedVolume);
}

} // namespace tarvelo::volume
