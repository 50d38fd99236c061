/*
 * Names the progress slider, the playlist box and the volume scroll bar for screen readers, since
 * none of them shows a caption.
 */
#include "ui/accessiblenames.h"

#include "ui/mainwindow.h"
#include "ui/playlistbox.h"
#include "ui/progressslider.h"

#include <QScrollBar>

namespace tarvelo::ui {

void nameUncaptionedControls(MainWindow &window)
{
    window.滑块条_播放进度->setAccessibleName(QStringLiteral("播放进度"));
    window.列表框->setAccessibleName(QStringLiteral("播放列表"));
    window.纵向滚动条_音量->setAccessibleName(QStringLiteral("音量"));
}

} // namespace tarvelo::ui
