#include "services/systemmixer.h"

#include "services/pulse.h"

#include <algorithm>
#include <cstdint>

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
// no default sink, or the last read of it failed.
struct SinkState
{
    bool found = false;
    std::uint32_t index = PA_INVALID_INDEX;
    pa_cvolume volume {};
    pa_channel_map map {};
    bool mute = false;

    bool usable() const { return found && volume.channels > 0; }
};

} // namespace

// A connection to the server and the default sink's state that its notifications keep.
// The state is guarded by the connection's mainloop lock: the mainloop thread holds it while
// it runs the callbacks that write the state, and the caller's thread takes it to read.
// Every write of the state happens in a callback, in the order the server's answers
// arrive, so that a late answer to an older read never overwrites a newer one.
struct SystemMixer::Link
{
    // Connects, subscribes to the sink and server events and reads the default sink. Null
    // when there is no server or it did not answer in time.
    static std::unique_ptr<Link> open();

    // With the lock held: a synchronous read of the default sink into `sink`. False when the
    // server gave no answer in time; an answer that there is no default sink is true.
    bool read();

    // On the mainloop thread: a read of the default sink that does not wait. A change that
    // arrives while one is on its way asks for one more after it, so that the last read
    // always follows the last change.
    void refresh();

    static void store(Link &link, const pa_sink_info *info, int eol);
    static void onEvent(pa_context *, pa_subscription_event_type_t type, std::uint32_t index,
                        void *self);

    SinkState sink;
    bool refreshing = false;
    bool refreshAgain = false;
    // Last, so that it goes first: once the context is released, no callback runs any more
    // that could reach the state above.
    std::unique_ptr<pulse::Connection> connection;
};

namespace {

void successCallback(pa_context *, int success, void *userdata)
{
    *static_cast<bool *>(userdata) = success != 0;
}

} // namespace

void SystemMixer::Link::store(Link &link, const pa_sink_info *info, int eol)
{
    if (eol < 0) {
        // No default sink, or the read failed: nothing to serve until the next change.
        link.sink = SinkState {};
    } else if (eol == 0 && info) {
        link.sink.found = true;
        link.sink.index = info->index;
        link.sink.volume = info->volume;
        link.sink.map = info->channel_map;
        link.sink.mute = info->mute != 0;
    }
}

bool SystemMixer::Link::read()
{
    pa_operation *op = pa_context_get_sink_info_by_name(
        connection->context(), kDefaultSink,
        [](pa_context *, const pa_sink_info *info, int eol, void *self) {
            store(*static_cast<Link *>(self), info, eol);
        },
        this);
    return connection->waitFor(op);
}

void SystemMixer::Link::refresh()
{
    if (refreshing) {
        refreshAgain = true;
        return;
    }
    pa_operation *op = pa_context_get_sink_info_by_name(
        connection->context(), kDefaultSink,
        [](pa_context *, const pa_sink_info *info, int eol, void *self) {
            Link &link = *static_cast<Link *>(self);
            store(link, info, eol);
            if (eol == 0)
                return;
            link.refreshing = false;
            if (link.refreshAgain) {
                link.refreshAgain = false;
                link.refresh();
            }
        },
        this);
    // Without an operation the context is failing; the next call makes a new connection.
    if (op) {
        refreshing = true;
        pa_operation_unref(op);
    }
}

void SystemMixer::Link::onEvent(pa_context *, pa_subscription_event_type_t type,
                                std::uint32_t index, void *self)
{
    Link &link = *static_cast<Link *>(self);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    // A server event may name another default sink; a sink event matters when it is about
    // the default sink, or when there was none (a new sink may have become it).
    if (facility == PA_SUBSCRIPTION_EVENT_SINK && link.sink.found && index != link.sink.index)
        return;
    link.refresh();
}

std::unique_ptr<SystemMixer::Link> SystemMixer::Link::open()
{
    auto link = std::make_unique<Link>();
    link->connection = pulse::Connection::open("Tarvelo mixer");
    if (!link->connection)
        return nullptr;
    bool ready = false;
    {
        pulse::Connection::Lock lock(*link->connection);
        pa_context *c = link->connection->context();
        pa_context_set_subscribe_callback(c, &Link::onEvent, link.get());
        // Subscribed before the first read: a change after it is then either in what the
        // read answers or followed by its event.
        bool subscribed = false;
        pa_operation *op =
            pa_context_subscribe(c,
                                 static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                                     PA_SUBSCRIPTION_MASK_SERVER),
                                 successCallback, &subscribed);
        ready = link->connection->waitFor(op) && subscribed && link->read();
    }
    // Released outside the lock: stopping the mainloop thread must never happen with it held.
    if (!ready)
        return nullptr;
    return link;
}

SystemMixer::SystemMixer() = default;
SystemMixer::~SystemMixer() = default;

SystemMixer::Link *SystemMixer::link()
{
    if (link_ && !link_->connection->good())
        link_.reset();
    if (!link_)
        link_ = Link::open();
    return link_.get();
}

int SystemMixer::SelectMixerLine(int componentType)
{
    // The volume and the mute switch both belong to the default sink: they open together.
    open_ = false;
    if (componentType != kMasterOutputLine)
        return 0;
    Link *l = link();
    if (!l)
        return 0;
    pulse::Connection::Lock lock(*l->connection);
    open_ = l->sink.usable();
    return open_ ? 1 : 0;
}

int SystemMixer::GetVolume(int &left, int &right)
{
    if (!open_)
        return -1;
    // In this order, so that one variable passed as both ends up with the last channel read.
    left = -1;
    right = -1;
    Link *l = link();
    if (!l)
        return -1;
    pulse::Connection::Lock lock(*l->connection);
    const SinkState &sink = l->sink;
    if (!sink.usable())
        return -1;
    left = static_cast<int>(sink.volume.values[0]);
    if (sink.volume.channels >= 2)
        right = static_cast<int>(sink.volume.values[1]);
    return 1;
}

namespace {

// A write's answer. On success the level it set goes into the state there and then, in its
// place among the server's answers: a read that follows the caller's return must see it,
// and the sink's change event, which comes after the answer, only confirms it.
struct VolumeWrite
{
    SinkState *sink;
    pa_cvolume levels;
    bool ok = false;
};

struct MuteWrite
{
    SinkState *sink;
    bool mute;
    bool ok = false;
};

} // namespace

int SystemMixer::SetVolume(int left, int right)
{
    if (!open_)
        return 0;
    // One connection for the read and the write: should the server go away in between, the
    // write fails on it instead of a second lookup finding no connection at all. The read
    // is a fresh one, so that the levels fit the sink's channels as they are now.
    Link *l = link();
    if (!l)
        return 0;
    pulse::Connection &pa = *l->connection;
    VolumeWrite write { &l->sink, {} };
    {
        pulse::Connection::Lock lock(pa);
        if (!l->read() || !l->sink.usable())
            return 0;
        write.levels = mixerLevels(l->sink.volume, l->sink.map, left, right);
    }
    if (beforeVolumeWrite_)
        beforeVolumeWrite_();
    pulse::Connection::Lock lock(pa);
    pa_operation *op = pa_context_set_sink_volume_by_name(
        pa.context(), kDefaultSink, &write.levels,
        [](pa_context *, int success, void *userdata) {
            auto *w = static_cast<VolumeWrite *>(userdata);
            w->ok = success != 0;
            if (w->ok && w->sink->found && w->sink->volume.channels == w->levels.channels)
                w->sink->volume = w->levels;
        },
        &write);
    return pa.waitFor(op) && write.ok ? 1 : 0;
}

int SystemMixer::GetMaxVolume()
{
    return open_ ? static_cast<int>(PA_VOLUME_NORM) : 0;
}

int SystemMixer::GetMute()
{
    if (!open_)
        return -1;
    Link *l = link();
    if (!l)
        return -1;
    pulse::Connection::Lock lock(*l->connection);
    if (!l->sink.usable())
        return -1;
    return l->sink.mute ? 1 : 0;
}

int SystemMixer::SetMute(int flag)
{
    if (!open_)
        return 0;
    Link *l = link();
    if (!l)
        return 0;
    pulse::Connection &pa = *l->connection;
    pulse::Connection::Lock lock(pa);
    MuteWrite write { &l->sink, flag != 0 };
    pa_operation *op = pa_context_set_sink_mute_by_name(
        pa.context(), kDefaultSink, write.mute ? 1 : 0,
        [](pa_context *, int success, void *userdata) {
            auto *w = static_cast<MuteWrite *>(userdata);
            w->ok = success != 0;
            if (w->ok && w->sink->found)
                w->sink->mute = w->mute;
        },
        &write);
    return pa.waitFor(op) && write.ok ? 1 : 0;
}

} // namespace tarvelo::services
