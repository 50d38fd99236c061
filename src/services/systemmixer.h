#pragma once

#include "services/mixer.h"

#include <functional>
#include <memory>
#include <pulse/channelmap.h>
#include <pulse/volume.h>

namespace tarvelo::services {

// The levels SetVolume gives a sink whose current volume is `current`: channel 0 gets
// `left`, channel 1 `right`; on a sink of more than two channels the other left-side
// channels follow `left`, the right-side ones `right` and the rest the louder of the two.
// Levels are clamped to 0..PA_VOLUME_MAX.
pa_cvolume mixerLevels(const pa_cvolume &current, const pa_channel_map &map, int left, int right);

// The system mixer service on PulseAudio. The master output line is the default sink,
// followed as @DEFAULT_SINK@, so that the controls follow the user's choice of output
// device; its volume runs from 0 to PA_VOLUME_NORM (100 %).
//
// The reads answer from the default sink's state as the server last reported it: the
// connection subscribes to sink and server events and reads the default sink again after
// each change of it or of which sink is the default, so that reading the volume and the
// mute switch once a second costs no round trip. The writes are synchronous round trips,
// bounded by a timeout, and what they set is in that state when they return. A connection
// the server dropped is made again, and the state read anew, on the next call.
class SystemMixer final : public Mixer
{
public:
    SystemMixer();
    ~SystemMixer() override;

    int SelectMixerLine(int componentType) override;
    int GetVolume(int &left, int &right) override;
    int SetVolume(int left, int right) override;
    int GetMaxVolume() override;
    int GetMute() override;
    int SetMute(int flag) override;

    // Runs inside SetVolume between reading the sink and writing its new levels; tests take
    // the server away at that moment with it.
    void setBeforeVolumeWriteHook(std::function<void()> hook)
    {
        beforeVolumeWrite_ = std::move(hook);
    }

private:
    struct Link;
    Link *link();

    std::unique_ptr<Link> link_;
    std::function<void()> beforeVolumeWrite_;
    bool open_ = false;
};

} // namespace tarvelo::services
