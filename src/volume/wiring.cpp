#include "volume/wiring.h"

#include "state/context.h"
#include "ui/mainwindow.h"
#include "ui/mutebox.h"
#include "volume/volume.h"

#include <QScrollBar>

namespace tarvelo::volume {

void connectVolumeControls(AppContext &ctx)
{
    ui::MainWindow &w = ctx.window;
    // valueChanged comes only when the position really changed; the program's own writes
    // are made with the scroll bar's signals blocked.
    QObject::connect(w.纵向滚动条_音量, &QScrollBar::valueChanged, &w,
                     [&ctx] { applyScrollBarVolume(ctx); });
    QObject::connect(w.选择框_静音, &ui::MuteBox::clicked, &w, [&ctx] { applyMuteBox(ctx); });
}

} // namespace tarvelo::volume
