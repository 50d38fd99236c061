/*
 * Builds the system player and mixer, and lets the system mixer alone finish its pending writes
 * within SystemMixer::kDrainWait.
 */
#include "services/system.h"

#include "services/systemaudioplayer.h"
#include "services/systemmixer.h"

namespace tarvelo::services {

std::unique_ptr<AudioPlayer> makeSystemAudioPlayer()
{
    return std::make_unique<SystemAudioPlayer>();
}

std::unique_ptr<Mixer> makeSystemMixer()
{
    return std::make_unique<SystemMixer>();
}

void finishMixerWrites(Mixer &mixer)
{
    // The dynamic_cast gives null for any other mixer, which is then left untouched.
    if (auto *system = dynamic_cast<SystemMixer *>(&mixer))
        system->drain(SystemMixer::kDrainWait);
}

} // namespace tarvelo::services
