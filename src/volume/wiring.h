#pragma once

namespace tarvelo {
struct AppContext;
}

namespace tarvelo::volume {

// Binds the volume scroll bar's and the mute box's user changes to the mixer.
void connectVolumeControls(AppContext &ctx);

} // namespace tarvelo::volume
