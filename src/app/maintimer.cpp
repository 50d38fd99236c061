#include "app/maintimer.h"

#include "app/context.h"
#include "ui/mainwindow.h"
#include "volume/volume.h"

#include <QTimer>

namespace tarvelo {

void startMainTimer(AppContext &ctx)
{
    QObject::connect(ctx.window.时钟_音量, &QTimer::timeout, &ctx.window,
                     [&ctx] { mainTimerTick(ctx); });
}

void mainTimerTick(AppContext &ctx)
{
    volume::refreshVolumeDisplay(ctx);
}

} // namespace tarvelo
