#pragma once

#include "services/audioplayer.h"
#include "services/mixer.h"

#include <memory>

namespace tarvelo::services {

// The real services: playback on libmpg123 and PulseAudio, the mixer on PulseAudio's
// default sink. Neither connects to the sound server before it is first used.
std::unique_ptr<AudioPlayer> makeSystemAudioPlayer();
std::unique_ptr<Mixer> makeSystemMixer();

// For an end that passes by the mixer's destructor (Qt calls exit() when the display is
// lost): waits a moment for the system mixer's writes still on their way to reach the
// server. Nothing for another mixer.
void finishMixerWrites(Mixer &mixer);

} // namespace tarvelo::services
