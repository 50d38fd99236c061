#pragma once

// A connection to the PulseAudio server for the player and the mixer: a threaded mainloop
// with one context, owned handles for the C objects, and the one wait that every synchronous
// step goes through.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <pulse/pulseaudio.h>

namespace tarvelo::services::pulse {

struct OperationUnref
{
    void operator()(pa_operation *op) const { pa_operation_unref(op); }
};
using Operation = std::unique_ptr<pa_operation, OperationUnref>;

// Disconnects and releases a stream (one still being created, once the server has made
// it). Run it with the mainloop locked: the callbacks are cleared first so that nothing of
// the stream's owner is called once it is gone.
struct StreamRelease
{
    void operator()(pa_stream *s) const;
};
using Stream = std::unique_ptr<pa_stream, StreamRelease>;

// How long a synchronous step may take before it counts as failed: a server that is there
// answers within a millisecond, one that hangs must not freeze the caller.
inline constexpr std::chrono::milliseconds kReplyTimeout { 1000 };

// The one wait, for a mainloop whose lock the caller holds: sleeps on the mainloop's condition
// until `done` holds, and returns true then; false once `timeout` (if given) has passed.
// `context` belongs to the mainloop and only serves to set the deadline's timer; it may be
// one that has failed. Every callback that can make `done` true signals the mainloop, so
// nothing here ever polls.
bool waitUntil(pa_threaded_mainloop *mainloop, pa_context *context,
               const std::function<bool()> &done, std::optional<std::chrono::milliseconds> timeout);

class Connection
{
public:
    // Starts to connect to the server the environment names (never spawning one) and returns
    // without waiting for it: the context becomes ready on the mainloop thread once the server
    // answers, which a server that stands still may never do. Null when no server takes the
    // connection (none listens on its socket), which is known at once. Once the context is
    // ready, every change to a sink input is followed (followSinkInputs).
    static std::unique_ptr<Connection> start(const char *clientName);
    // start() and a wait until the context is ready. Null when there is no server or it did
    // not answer within `timeout`.
    static std::unique_ptr<Connection> open(const char *clientName,
                                            std::chrono::milliseconds timeout = kReplyTimeout);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // True once the connection has failed or the server has gone away; a new Connection is
    // needed then. One still being made has not failed.
    bool failed();
    // With the lock held: waits until the context is ready, or until `stop` holds. False
    // when the connection failed or `stop` came first.
    bool waitReady(const std::function<bool()> &stop);

    pa_threaded_mainloop *mainloop() const { return mainloop_.get(); }
    pa_context *context() const { return context_.get(); }

    // Holds the mainloop lock for the scope; every pa_ call outside the callbacks needs it.
    class Lock
    {
    public:
        explicit Lock(Connection &c)
            : m_(c.mainloop())
        {
            pa_threaded_mainloop_lock(m_);
        }
        ~Lock() { pa_threaded_mainloop_unlock(m_); }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *m_;
    };

    // The one wait. With the lock held, sleeps on the mainloop's condition until `done`
    // holds, and returns true then. Returns false, without waiting further, when the context
    // has failed or `timeout` (if given) has passed. Every callback that can make `done`
    // true calls signal(), so nothing here ever polls.
    bool waitUntil(const std::function<bool()> &done,
                   std::optional<std::chrono::milliseconds> timeout);

    // Takes the reference to an operation and has its end wake the waiters.
    Operation watch(pa_operation *op);

    // Waits for an operation to end; true when it completed. Takes the reference; a null
    // operation (the request could not even be sent) is simply a failure.
    bool waitFor(pa_operation *op, std::chrono::milliseconds timeout = kReplyTimeout);

    // Every change the server makes to a sink input (a stream on a sink: made, changed,
    // removed) after the context became ready counts up sinkInputChanges() and wakes the
    // waiters.
    std::uint64_t sinkInputChanges() const { return sinkInputChanges_; }

    // Wakes every waiter; for callbacks running on the mainloop thread.
    void signal() { pa_threaded_mainloop_signal(mainloop_.get(), 0); }
    static void signalCallback(void *connection);

private:
    struct MainloopFree
    {
        void operator()(pa_threaded_mainloop *m) const;
    };
    struct ContextRelease
    {
        void operator()(pa_context *c) const;
    };

    Connection() = default;
    // On the mainloop thread, as the context becomes ready.
    void followSinkInputs();

    std::unique_ptr<pa_threaded_mainloop, MainloopFree> mainloop_;
    std::unique_ptr<pa_context, ContextRelease> context_;
    std::uint64_t sinkInputChanges_ = 0;
};

} // namespace tarvelo::services::pulse
