#pragma once

#include "services/mixer.h"

#include <chrono>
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
// The connection lives on its own mainloop thread, and the caller never waits for the
// server, except once, briefly, in SelectMixerLine:
// - The connection is made there, and made again whenever it fails: a server that starts
//   after the program, or is restarted, is found within kReconnectInterval. Until the server
//   first reports a default sink the line counts as not open; from then on it stays open,
//   and while the server is away the reads fail.
// - The reads answer from the default sink's state as the server last reported it: the
//   connection subscribes to sink and server events and reads the default sink again after
//   each change of it or of which sink is the default.
// - The writes are sent, not waited for: the server applies them in the order they were
//   made, also after it has stood still for a while, so the sink ends where the last write
//   put it. What a write sets is in the state when it returns; a write the server refuses
//   is undone by the read that follows it.
class SystemMixer final : public Mixer
{
public:
    // How long the program waits in SelectMixerLine for the first connection to give the
    // default sink's state. Without a server the attempt fails at once; a server that does
    // not answer holds start-up no longer than this.
    static constexpr std::chrono::milliseconds kFirstConnectionWait { 500 };
    // How soon a failed connection is tried again.
    static constexpr std::chrono::milliseconds kReconnectInterval { 500 };
    // How long the end of the program waits for the writes still on their way.
    static constexpr std::chrono::milliseconds kDrainWait { 500 };

    SystemMixer();
    // Waits up to kDrainWait for the writes on their way, so that the last volume the program
    // set reaches the server before the connection goes.
    ~SystemMixer() override;
    SystemMixer(const SystemMixer &) = delete;
    SystemMixer &operator=(const SystemMixer &) = delete;

    int SelectMixerLine(int componentType) override;
    int GetVolume(int &left, int &right) override;
    int SetVolume(int left, int right) override;
    int GetMaxVolume() override;
    int GetMute() override;
    int SetMute(int flag) override;

    // Waits up to `timeout` until the server has answered every write made so far; true when
    // it has (or there is nothing to wait for), false when the time ran out or the connection
    // failed. For the end of the program, and for tests.
    bool drain(std::chrono::milliseconds timeout);
    bool waitForWrites(std::chrono::milliseconds timeout) override { return drain(timeout); }

private:
    struct Link;
    std::unique_ptr<Link> link_;
    bool selected_ = false;
};

} // namespace tarvelo::services
