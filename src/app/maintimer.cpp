#include "app/maintimer.h"

#include "schedule/matching.h"
#include "schedule/wallclock.h"
#include "services/clock.h"
#include "state/context.h"
#include "ui/mainwindow.h"
#include "volume/volume.h"

#include <QTimer>

namespace tarvelo {

void startMainTimer(AppContext &ctx)
{
    QTimer &timer = *ctx.window.时钟_音量;
    QObject::connect(&timer, &QTimer::timeout, &ctx.window, [&ctx] { mainTimerTick(ctx); });
    schedule::armForNextSecond(timer, ctx.clock.localWallMs());
}

void mainTimerTick(AppContext &ctx)
{
    const std::int64_t wallMs = ctx.clock.localWallMs();
    // Re-armed first: a tick whose schedule action runs a modal loop (the add dialog) keeps
    // the timer going inside it, and one whose action blocks (the end fade) is followed at
    // once by the tick it delayed.
    if (!ctx.ending)
        schedule::armForNextSecond(*ctx.window.时钟_音量, wallMs);
    volume::refreshVolumeDisplay(ctx);
    schedule::checkSchedule(ctx, schedule::localSecondOf(wallMs));
}

} // namespace tarvelo
