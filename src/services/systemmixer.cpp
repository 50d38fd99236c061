#include "services/systemmixer.h"

#include "services/pulse.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>

namespace tarvelo::services {

namespace {

constexpr const char *kDefaultSink = "@DEFAULT_SINK@";

bool onLeft(pa_channel_position_t p)
{
    switch (p) {
    case PA_CHANNEL_POSITION_FRONT_LEFT:
    case PA_CHANNEL_POSITION_REAR_LEFT:
    case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_LEFT:
    case PA_CHANNEL_POSITION_TOP_FRONT_LEFT:
    case PA_CHANNEL_POSITION_TOP_REAR_LEFT:
        return true;
    default:
        return false;
    }
}

bool onRight(pa_channel_position_t p)
{
    switch (p) {
    case PA_CHANNEL_POSITION_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_REAR_RIGHT:
    case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_RIGHT:
    case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_TOP_REAR_RIGHT:
        return true;
    default:
        return false;
    }
}

pa_volume_t level(int v)
{
    return static_cast<pa_volume_t>(std::clamp<long long>(v, 0, PA_VOLUME_MAX));
}

} // namespace

pa_cvolume mixerLevels(const pa_cvolume &current, const pa_channel_map &map, int left, int right)
{
    pa_cvolume v = current;
    if (v.channels == 0)
        return v;
    v.values[0] = level(left);
    if (v.channels >= 2)
        v.values[1] = level(right);
    for (unsigned i = 2; i < v.channels; ++i) {
        const pa_channel_position_t p = i < map.channels ? map.map[i] : PA_CHANNEL_POSITION_INVALID;
        v.values[i] = onLeft(p)    ? level(left)
                      : onRight(p) ? level(right)
                                   : std::max(level(left), level(right));
    }
    return v;
}

namespace {

// The default sink as the server last reported it. `found` is false when the server has
// no default sink, the last read of it failed, or there is no connection.
struct SinkState
{
    bool found = false;
    pa_cvolume volume {};
    pa_channel_map map {};
    bool mute = false;

    bool usable() const { return found && volume.channels > 0; }
};

} // namespace

// The mainloop thread, its connection and the default sink's state. Everything here is
// guarded by the mainloop lock: the mainloop thread holds it while it runs the callbacks,
// which do all the connecting and all the writing of the state, and the caller's thread
// takes it to read the state and to send requests. Nothing on the caller's side waits for
// the server except firstConnection.
struct SystemMixer::Link
{
    Link();
    ~Link();

    // On the mainloop thread (or with the lock held): drops the connection there is and
    // makes a new one. A connection that fails is made again after kReconnectInterval.
    void connect();
    void scheduleReconnect();
    void connectionLost();

    // A read of the default sink that does not wait. A change that arrives while one is on
    // its way asks for one more after it, so that the last read always follows the last
    // change.
    void refresh();
    void store(const pa_sink_info *info, int eol);

    // The writes. A volume write goes by the default sink's name with the levels for the
    // channels it is known to have; should the server refuse it because the default sink has
    // changed meanwhile, the levels go again through resendVolume, to the sink a fresh read
    // finds, unless a later write has already taken its place.
    bool sendVolume(int left, int right);
    void resendVolume();
    void volumeWriteAnswered(pa_context *c, int success);
    bool sendMute(bool mute);

    static void onState(pa_context *c, void *self);
    static void onEvent(pa_context *c, pa_subscription_event_type_t type, std::uint32_t index,
                        void *self);

    bool connected() const { return context && ready; }
    int writesOnTheirWay() const { return volumeWrites + muteWrites; }

    pa_threaded_mainloop *mainloop = nullptr;
    pa_context *context = nullptr;
    pa_time_event *reconnect = nullptr;
    // The context is ready and subscribed.
    bool ready = false;
    // The first connection attempt has an outcome: the sink's state read, or a failure.
    bool settled = false;
    // The server has reported a usable default sink once: from then on the line is open.
    bool everOpen = false;
    SinkState sink;
    std::uint32_t sinkIndex = PA_INVALID_INDEX;
    bool refreshing = false;
    bool refreshAgain = false;
    // Requests sent and not yet answered. While a write is on its way, a read that was
    // answered before it took effect must not replace what the write put in the state.
    int volumeWrites = 0;
    int muteWrites = 0;
    // The levels of the volume writes on their way, oldest first, and of the last one made:
    // the server answers in order, and only the last write may be sent again.
    struct VolumeWrite
    {
        std::uint64_t serial;
        int left;
        int right;
    };
    std::deque<VolumeWrite> volumeQueue;
    std::uint64_t volumeSerial = 0;
    std::optional<VolumeWrite> resend;
};

SystemMixer::Link::Link()
{
    mainloop = pa_threaded_mainloop_new();
}

SystemMixer::Link::~Link()
{
    if (!mainloop)
        return;
    pa_threaded_mainloop_lock(mainloop);
    if (reconnect) {
        pa_threaded_mainloop_get_api(mainloop)->time_free(reconnect);
        reconnect = nullptr;
    }
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    pa_threaded_mainloop_unlock(mainloop);
    // Never with the lock held: stopping joins the mainloop thread.
    pa_threaded_mainloop_stop(mainloop);
    pa_threaded_mainloop_free(mainloop);
}

void SystemMixer::Link::connect()
{
    if (reconnect) {
        pa_threaded_mainloop_get_api(mainloop)->time_free(reconnect);
        reconnect = nullptr;
    }
    if (context) {
        // Its callbacks go first: nothing of an old connection may reach the state again.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    ready = false;
    refreshing = false;
    refreshAgain = false;
    volumeWrites = 0;
    muteWrites = 0;
    volumeQueue.clear();
    resend.reset();
    context = pa_context_new(pa_threaded_mainloop_get_api(mainloop), "Tarvelo mixer");
    if (!context) {
        settled = true;
        pa_threaded_mainloop_signal(mainloop, 0);
        return;
    }
    pa_context_set_state_callback(context, &Link::onState, this);
    // No autospawn: without a server the program must learn it at once, not start a daemon.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        connectionLost();
}

void SystemMixer::Link::scheduleReconnect()
{
    if (reconnect || !context)
        return;
    const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(kReconnectInterval);
    // The timer is made through the failed context, which is kept until then: only a context
    // gives a timer on the monotonic clock, which a clock set back does not hold up.
    reconnect = pa_context_rttime_new(
        context, pa_rtclock_now() + static_cast<pa_usec_t>(usec.count()),
        [](pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self) {
            static_cast<Link *>(self)->connect();
        },
        this);
}

void SystemMixer::Link::connectionLost()
{
    ready = false;
    sink = SinkState {};
    sinkIndex = PA_INVALID_INDEX;
    settled = true;
    pa_threaded_mainloop_signal(mainloop, 0);
    scheduleReconnect();
}

void SystemMixer::Link::onState(pa_context *c, void *self)
{
    Link &link = *static_cast<Link *>(self);
    if (c != link.context)
        return;
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY: {
        link.ready = true;
        pa_context_set_subscribe_callback(c, &Link::onEvent, &link);
        // Subscribed before the first read: a change after it is then either in what the
        // read answers or followed by its event.
        pa_operation *op =
            pa_context_subscribe(c,
                                 static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                                     PA_SUBSCRIPTION_MASK_SERVER),
                                 nullptr, nullptr);
        if (op)
            pa_operation_unref(op);
        link.refresh();
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        link.connectionLost();
        break;
    default:
        break;
    }
}

void SystemMixer::Link::store(const pa_sink_info *info, int eol)
{
    if (eol < 0 && pa_context_errno(context) == PA_ERR_TIMEOUT) {
        // A server that stands still says nothing about the sink: what it last said stands,
        // and a read goes again.
        refreshAgain = true;
    } else if (eol < 0) {
        // No default sink, or the read failed: nothing to serve until the next change.
        sink = SinkState {};
        sinkIndex = PA_INVALID_INDEX;
    } else if (eol == 0 && info) {
        sink.found = true;
        sinkIndex = info->index;
        // What a write on its way has put in the state stands until its answer has come.
        if (volumeWrites == 0 || sink.volume.channels != info->volume.channels) {
            sink.volume = info->volume;
            sink.map = info->channel_map;
        }
        if (muteWrites == 0)
            sink.mute = info->mute != 0;
        if (sink.usable())
            everOpen = true;
    }
}

void SystemMixer::Link::refresh()
{
    if (!connected())
        return;
    if (refreshing) {
        refreshAgain = true;
        return;
    }
    pa_operation *op = pa_context_get_sink_info_by_name(
        context, kDefaultSink,
        [](pa_context *c, const pa_sink_info *info, int eol, void *self) {
            Link &link = *static_cast<Link *>(self);
            if (c != link.context)
                return;
            link.store(info, eol);
            if (eol == 0)
                return;
            link.refreshing = false;
            link.settled = true;
            pa_threaded_mainloop_signal(link.mainloop, 0);
            if (link.refreshAgain) {
                link.refreshAgain = false;
                link.refresh();
            }
        },
        this);
    // Without an operation the context is failing; its state callback comes next.
    if (op) {
        refreshing = true;
        pa_operation_unref(op);
    }
}

void SystemMixer::Link::onEvent(pa_context *c, pa_subscription_event_type_t type,
                                std::uint32_t index, void *self)
{
    Link &link = *static_cast<Link *>(self);
    if (c != link.context)
        return;
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    // A server event may name another default sink; a sink event matters when it is about
    // the default sink, or when there was none (a new sink may have become it).
    if (facility == PA_SUBSCRIPTION_EVENT_SINK && link.sink.found && index != link.sinkIndex)
        return;
    link.refresh();
}

bool SystemMixer::Link::sendVolume(int left, int right)
{
    if (!connected() || !sink.usable())
        return false;
    const pa_cvolume levels = mixerLevels(sink.volume, sink.map, left, right);
    pa_operation *op = pa_context_set_sink_volume_by_name(
        context, kDefaultSink, &levels,
        [](pa_context *c, int success, void *self) {
            static_cast<Link *>(self)->volumeWriteAnswered(c, success);
        },
        this);
    if (!op)
        return false;
    pa_operation_unref(op);
    ++volumeWrites;
    volumeQueue.push_back({ ++volumeSerial, left, right });
    sink.volume = levels;
    return true;
}

void SystemMixer::Link::volumeWriteAnswered(pa_context *c, int success)
{
    if (c != context || volumeQueue.empty())
        return;
    const VolumeWrite write = volumeQueue.front();
    volumeQueue.pop_front();
    --volumeWrites;
    // A write whose answer did not come in time is still in the server's queue: it takes
    // effect, in its place, once the server runs again. One refused is sent again when it is
    // the last.
    if (!success && pa_context_errno(c) != PA_ERR_TIMEOUT && write.serial == volumeSerial) {
        resend = write;
        resendVolume();
    }
    // Refused or not, the state follows what the sink now has.
    if (volumeWrites == 0)
        refresh();
    pa_threaded_mainloop_signal(mainloop, 0);
}

void SystemMixer::Link::resendVolume()
{
    pa_operation *op = pa_context_get_sink_info_by_name(
        context, kDefaultSink,
        [](pa_context *c, const pa_sink_info *info, int eol, void *self) {
            Link &link = *static_cast<Link *>(self);
            if (c != link.context)
                return;
            if (eol == 0 && info && link.resend && link.resend->serial == link.volumeSerial) {
                const pa_cvolume levels = mixerLevels(info->volume, info->channel_map,
                                                      link.resend->left, link.resend->right);
                pa_operation *write = pa_context_set_sink_volume_by_index(
                    c, info->index, &levels,
                    [](pa_context *c, int, void *self) {
                        Link &link = *static_cast<Link *>(self);
                        if (c != link.context)
                            return;
                        --link.volumeWrites;
                        if (link.volumeWrites == 0)
                            link.refresh();
                        pa_threaded_mainloop_signal(link.mainloop, 0);
                    },
                    &link);
                if (write) {
                    pa_operation_unref(write);
                    ++link.volumeWrites;
                }
                return;
            }
            if (eol == 0)
                return;
            // The read's own count goes at its end.
            link.resend.reset();
            --link.volumeWrites;
            if (link.volumeWrites == 0)
                link.refresh();
            pa_threaded_mainloop_signal(link.mainloop, 0);
        },
        this);
    if (op) {
        pa_operation_unref(op);
        ++volumeWrites;
    }
}

bool SystemMixer::Link::sendMute(bool mute)
{
    if (!connected())
        return false;
    pa_operation *op = pa_context_set_sink_mute_by_name(
        context, kDefaultSink, mute ? 1 : 0,
        [](pa_context *c, int, void *self) {
            Link &link = *static_cast<Link *>(self);
            if (c != link.context)
                return;
            if (link.muteWrites > 0)
                --link.muteWrites;
            if (link.muteWrites == 0)
                link.refresh();
            pa_threaded_mainloop_signal(link.mainloop, 0);
        },
        this);
    if (!op)
        return false;
    pa_operation_unref(op);
    ++muteWrites;
    if (sink.found)
        sink.mute = mute;
    return true;
}

namespace {

// Holds the mainloop lock for the scope.
class Locked
{
public:
    explicit Locked(pa_threaded_mainloop *m)
        : m_(m)
    {
        pa_threaded_mainloop_lock(m_);
    }
    ~Locked() { pa_threaded_mainloop_unlock(m_); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    pa_threaded_mainloop *m_;
};

} // namespace

SystemMixer::SystemMixer() = default;

SystemMixer::~SystemMixer()
{
    drain(kDrainWait);
}

int SystemMixer::SelectMixerLine(int componentType)
{
    // The volume and the mute switch both belong to the default sink: they open together.
    if (componentType != kMasterOutputLine)
        return 0;
    if (!link_) {
        auto link = std::make_unique<Link>();
        if (!link->mainloop || pa_threaded_mainloop_start(link->mainloop) < 0)
            return 0;
        link_ = std::move(link);
        Locked lock(link_->mainloop);
        link_->connect();
        // The start-up reads the level at once: give a server that is there the moment it
        // needs to answer.
        pulse::waitUntil(
            link_->mainloop, link_->context, [&] { return link_->settled; }, kFirstConnectionWait);
    }
    selected_ = true;
    Locked lock(link_->mainloop);
    return link_->sink.usable() ? 1 : 0;
}

int SystemMixer::GetVolume(int &left, int &right)
{
    if (!selected_)
        return -1;
    Locked lock(link_->mainloop);
    if (!link_->everOpen)
        return -1;
    // In this order, so that one variable passed as both ends up with the last channel read.
    left = -1;
    right = -1;
    const SinkState &sink = link_->sink;
    if (!sink.usable())
        return -1;
    left = static_cast<int>(sink.volume.values[0]);
    if (sink.volume.channels >= 2)
        right = static_cast<int>(sink.volume.values[1]);
    return 1;
}

int SystemMixer::SetVolume(int left, int right)
{
    if (!selected_)
        return 0;
    Locked lock(link_->mainloop);
    if (!link_->everOpen)
        return 0;
    return link_->sendVolume(left, right) ? 1 : 0;
}

int SystemMixer::GetMaxVolume()
{
    if (!selected_)
        return 0;
    Locked lock(link_->mainloop);
    return link_->everOpen ? static_cast<int>(PA_VOLUME_NORM) : 0;
}

int SystemMixer::GetMute()
{
    if (!selected_)
        return -1;
    Locked lock(link_->mainloop);
    if (!link_->everOpen || !link_->sink.usable())
        return -1;
    return link_->sink.mute ? 1 : 0;
}

int SystemMixer::SetMute(int flag)
{
    if (!selected_)
        return 0;
    Locked lock(link_->mainloop);
    if (!link_->everOpen)
        return 0;
    return link_->sendMute(flag != 0) ? 1 : 0;
}

bool SystemMixer::drain(std::chrono::milliseconds timeout)
{
    if (!link_)
        return true;
    Locked lock(link_->mainloop);
    return pulse::waitUntil(
               link_->mainloop, link_->context,
               [&] { return !link_->connected() || link_->writesOnTheirWay() == 0; }, timeout) &&
           link_->writesOnTheirWay() == 0;
}

} // namespace tarvelo::services
