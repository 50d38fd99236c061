#pragma once

namespace tarvelo {
struct AppContext;
}

namespace tarvelo::volume {

// Opens the master output line and reads its level into savedVolume, with fadeStep a tenth
// of it, before any fade has run. When there is no level to read yet (a sound server that
// starts after the program), the first refresh that reads one saves it instead.
void initVolume(AppContext &ctx);

// The scroll bar runs from 0 at the top, the loudest, to 100 at the bottom, silence.
//
// The position that shows `level` of a line whose levels run up to `maxVolume`:
// trunc(100 - level × 100 / maxVolume), kept within 0..100. A failed read (-1) shows as 100
// for any maximum above 100. Without a mixer (a maximum of 0 or less) there is no level to
// show: the position is 100, as for silence.
int scrollPositionOf(int level, int maxVolume);
// The level a position stands for: trunc((100 - position) × maxVolume / 100).
int levelOf(int position, int maxVolume);

// Brings the scroll bar and the mute box in step with the system: the position of the level
// the line reports (its right channel on a two-channel line), and the box ticked with "放音"
// while the line is muted, unticked with "静音" otherwise (also when the mute state cannot be
// read). Writes nothing to the mixer, and raises none of the controls' user events. The
// first level it reads after a start-up that had none goes into savedVolume and fadeStep.
void refreshVolumeDisplay(AppContext &ctx);

// The user moved the scroll bar: both channels get the level of its new position.
void applyScrollBarVolume(AppContext &ctx);

// The user clicked the mute box, which has already changed its own tick: the line is muted
// when it is now ticked and unmuted otherwise, the caption names what the next click will
// do, and the keyboard focus goes back to the list.
void applyMuteBox(AppContext &ctx);

} // namespace tarvelo::volume
