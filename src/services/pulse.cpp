#include "services/pulse.h"

namespace tarvelo::services::pulse {

void StreamRelease::operator()(pa_stream *s) const
{
    pa_stream_set_write_callback(s, nullptr, nullptr);
    if (pa_stream_get_state(s) == PA_STREAM_CREATING) {
        // The server has not answered the stream's creation yet (it may stand still), and a
        // stream cannot be disconnected before that: released now, it would stay on the
        // server for as long as the connection. It is disconnected once the answer comes,
        // by its state callback, which holds the last reference; a context that ends first
        // ends the stream too.
        pa_stream_set_state_callback(
            s,
            [](pa_stream *st, void *) {
                const pa_stream_state_t state = pa_stream_get_state(st);
                if (state == PA_STREAM_CREATING)
                    return;
                pa_stream_set_state_callback(st, nullptr, nullptr);
                if (state == PA_STREAM_READY)
                    pa_stream_disconnect(st);
                pa_stream_unref(st);
            },
            nullptr);
        return;
    }
    pa_stream_set_state_callback(s, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
        pa_stream_disconnect(s);
    pa_stream_unref(s);
}

void Connection::MainloopFree::operator()(pa_threaded_mainloop *m) const
{
    pa_threaded_mainloop_stop(m);
    pa_threaded_mainloop_free(m);
}

void Connection::ContextRelease::operator()(pa_context *c) const
{
    pa_context_set_state_callback(c, nullptr, nullptr);
    pa_context_disconnect(c);
    pa_context_unref(c);
}

void Connection::signalCallback(void *connection)
{
    static_cast<Connection *>(connection)->signal();
}

std::unique_ptr<Connection> Connection::start(const char *clientName)
{
    std::unique_ptr<Connection> c(new Connection);
    c->mainloop_.reset(pa_threaded_mainloop_new());
    if (!c->mainloop_)
        return nullptr;
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(c->mainloop_.get());
    c->context_.reset(pa_context_new(api, clientName));
    if (!c->context_)
        return nullptr;
    pa_context_set_state_callback(
        c->context_.get(),
        [](pa_context *context, void *self) {
            auto *connection = static_cast<Connection *>(self);
            // Subscribed before any stream of this connection is asked for: the server
            // handles a connection's requests in order, so no change to one is missed.
            if (pa_context_get_state(context) == PA_CONTEXT_READY)
                connection->followSinkInputs();
            connection->signal();
        },
        c.get());
    // No autospawn: without a server the program must learn it at once, not start a daemon.
    // A local socket that nobody listens on is refused right here; a server that listens
    // but stands still answers later, or never.
    if (pa_context_connect(c->context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return nullptr;
    if (pa_threaded_mainloop_start(c->mainloop_.get()) < 0)
        return nullptr;
    return c;
}

std::unique_ptr<Connection> Connection::open(const char *clientName,
                                             std::chrono::milliseconds timeout)
{
    std::unique_ptr<Connection> c = start(clientName);
    if (!c)
        return nullptr;
    bool ready;
    {
        Lock lock(*c);
        ready = c->waitUntil(
            [&] { return pa_context_get_state(c->context_.get()) == PA_CONTEXT_READY; }, timeout);
    }
    if (!ready)
        return nullptr;
    return c;
}

Connection::~Connection()
{
    if (context_ && mainloop_) {
        Lock lock(*this);
        context_.reset();
    }
    context_.reset();
    mainloop_.reset(); // stops the mainloop thread; never with the lock held
}

void Connection::followSinkInputs()
{
    pa_context_set_subscribe_callback(
        context_.get(),
        [](pa_context *, pa_subscription_event_type_t, std::uint32_t, void *self) {
            auto *c = static_cast<Connection *>(self);
            ++c->sinkInputChanges_;
            c->signal();
        },
        this);
    Operation(
        pa_context_subscribe(context_.get(), PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
}

bool Connection::failed()
{
    Lock lock(*this);
    return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get()));
}

bool Connection::waitReady(const std::function<bool()> &stop)
{
    const auto ready = [&] { return pa_context_get_state(context_.get()) == PA_CONTEXT_READY; };
    waitUntil([&] { return ready() || stop(); }, std::nullopt);
    return ready() && !stop();
}

namespace {

struct Deadline
{
    pa_threaded_mainloop *mainloop;
    bool passed = false;
};

} // namespace

bool waitUntil(pa_threaded_mainloop *mainloop, pa_context *context,
               const std::function<bool()> &done, std::optional<std::chrono::milliseconds> timeout)
{
    Deadline deadline { mainloop };
    pa_time_event *timer = nullptr;
    if (timeout) {
        const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(*timeout);
        timer = pa_context_rttime_new(
            context, pa_rtclock_now() + static_cast<pa_usec_t>(usec.count()),
            [](pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata) {
                auto *d = static_cast<Deadline *>(userdata);
                d->passed = true;
                pa_threaded_mainloop_signal(d->mainloop, 0);
            },
            &deadline);
    }
    bool ok = false;
    for (;;) {
        if (done()) {
            ok = true;
            break;
        }
        if (deadline.passed)
            break;
        pa_threaded_mainloop_wait(mainloop);
    }
    if (timer) {
        pa_mainloop_api *api = pa_threaded_mainloop_get_api(mainloop);
        api->time_free(timer);
    }
    return ok;
}

bool Connection::waitUntil(const std::function<bool()> &done,
                           std::optional<std::chrono::milliseconds> timeout)
{
    bool failed = false;
    pulse::waitUntil(
        mainloop_.get(), context_.get(),
        [&] {
            if (done())
                return true;
            failed = !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get()));
            return failed;
        },
        timeout);
    return !failed && done();
}

Operation Connection::watch(pa_operation *op)
{
    if (op)
        pa_operation_set_state_callback(
            op, [](pa_operation *, void *self) { signalCallback(self); }, this);
    return Operation(op);
}

bool Connection::waitFor(pa_operation *op, std::chrono::milliseconds timeout)
{
    if (!op)
        return false;
    Operation owned = watch(op);
    const bool ended =
        waitUntil([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, timeout);
    if (!ended) {
        pa_operation_cancel(op);
        return false;
    }
    return pa_operation_get_state(op) == PA_OPERATION_DONE;
}

} // namespace tarvelo::services::pulse
