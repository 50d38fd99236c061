#include "volume/volume.h"

#include "playback/transport.h"
#include "services/mixer.h"
#include "state/context.h"
#include "state/sharedstate.h"
#include "ui/mainwindow.h"
#include "ui/mutebox.h"

#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace tarvelo::volume {

namespace {

constexpr int kSilentPosition = 100;

const QString kCaptionMute = QStringLiteral("静音");
const QString kCaptionUnmute = QStringLiteral("放音");

void showMute(AppContext &ctx, bool muted)
{
    ui::MuteBox &box = *ctx.window.选择框_静音;
    box.setChecked(muted);
    box.setText(muted ? kCaptionUnmute : kCaptionMute);
}

} // namespace

void initVolume(AppContext &ctx)
{
    ctx.mixer.SelectMixerLine(services::Mixer::kMasterOutputLine);
    // One variable for both channels: on a stereo line it ends up with the right channel.
    // A failed read (-1) is kept out of savedVolume: the first refresh that reads a level
    // saves it instead.
    int level = -1;
    if (ctx.mixer.GetVolume(level, level) == 1 && level >= 0) {
        ctx.state.savedVolume = level;
        ctx.state.fadeStep = level / 10;
        ctx.levelSaved = true;
    }
}

int scrollPositionOf(int level, int maxVolume)
{
    if (maxVolume <= 0)
        return kSilentPosition;
    const double position = 100.0 - static_cast<double>(level) * 100.0 / maxVolume;
    // Kept within the scroll bar's range before the conversion: a level far above the
    // maximum (a sound server allows amplification) must not overflow an int.
    return static_cast<int>(std::clamp(position, 0.0, 100.0));
}

int levelOf(int position, int maxVolume)
{
    return static_cast<int>((100.0 - position) * maxVolume / 100.0);
}

void refreshVolumeDisplay(AppContext &ctx)
{
    int level = 0;
    const bool read = ctx.mixer.GetVolume(level, level) == 1 && level >= 0;
    // A sound server that started after the program: its level is the one saved at start-up.
    if (read && !ctx.levelSaved) {
        ctx.state.savedVolume = level;
        ctx.state.fadeStep = level / 10;
        ctx.levelSaved = true;
    }
    {
        // A position written by the program is no user's change: it must not be written
        // back to the mixer.
        const QSignalBlocker quiet(ctx.window.纵向滚动条_音量);
        ctx.window.纵向滚动条_音量->setValue(scrollPositionOf(level, ctx.mixer.GetMaxVolume()));
    }
    showMute(ctx, ctx.mixer.GetMute() == 1);
}

void applyScrollBarVolume(AppContext &ctx)
{
    const int level = levelOf(ctx.window.纵向滚动条_音量->value(), ctx.mixer.GetMaxVolume());
    ctx.mixer.SetVolume(level, level);
}

void applyMuteBox(AppContext &ctx)
{
    const bool muted = ctx.window.选择框_静音->isChecked();
    ctx.mixer.SetMute(muted ? 1 : 0);
    ctx.window.选择框_静音->setText(muted ? kCaptionUnmute : kCaptionMute);
    playback::focusList(ctx);
}

} // namespace tarvelo::volume
