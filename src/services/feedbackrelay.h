#pragma once

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <deque>
#include <functional>
#include <mutex>

namespace tarvelo::services {

// Carries one player's feedback values from its decoder thread to the target control.
//
// It lives on the GUI thread. send() may be called from any thread: the value joins a queue
// and, when the queue was empty, the relay's eventfd is written once. On the GUI thread a
// socket notifier on that descriptor drains the queue in order and delivers each value to the
// target as a FeedbackEvent, through a QPointer, so that a target that has been deleted
// receives nothing. The wake-up goes through the kernel rather than Qt's posted-event list:
// the decoder thread touches nothing of Qt's, and every hand-off between the threads is the
// mutex below, which the thread sanitizer can follow (Qt's own locks wait on futexes it
// cannot see).
//
// When its player is discarded, discard() drops every value still queued and deletes the
// relay, or, when called from inside a delivery (the target's handler started another
// track), marks it and lets the delivery delete it on the way out. The sending thread must
// have ended by then.
class FeedbackRelay final : public QObject
{
public:
    // `onEnd` runs on the GUI thread just before the value 100 (the end of the track) is
    // delivered, so that the player's state turns 0 exactly when the target learns of the end.
    // `onAskNext` runs on the GUI thread, in order with the values, for each askNext().
    FeedbackRelay(QObject *target, std::function<void()> onEnd,
                  std::function<void()> onAskNext = {});

    void send(int value);
    // Delivers 100 without running `onEnd`: the track has ended, but the player has gone on
    // to the next one without a gap and still plays.
    void sendEndGoingOn();
    // Has `onAskNext` run on the GUI thread after the values sent before it.
    void askNext();
    // GUI thread: drops every value still queued (not the one being delivered).
    void dropQueued();
    void discard();

private:
    ~FeedbackRelay() override;
    void deliver();

    QPointer<QObject> target_;
    std::function<void()> onEnd_;
    std::function<void()> onAskNext_;
    int wakeFd_ = -1;
    QSocketNotifier *wake_ = nullptr;
    std::mutex mutex_;
    std::deque<int> pending_;  // guarded by mutex_
    bool wakePending_ = false; // guarded by mutex_
    bool discarded_ = false;   // GUI thread only
    int delivering_ = 0;       // GUI thread only; deliveries may nest through modal loops
};

} // namespace tarvelo::services
