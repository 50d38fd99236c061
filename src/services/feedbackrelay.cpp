#include "services/feedbackrelay.h"

#include "services/feedback.h"

#include <QCoreApplication>

#include <climits>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tarvelo::services {

namespace {

// Queue entries that are not values of the target's: no feedback value is this low.
constexpr int kEndGoingOn = INT_MIN;
constexpr int kAskNext = INT_MIN + 1;

} // namespace

FeedbackRelay::FeedbackRelay(QObject *target, std::function<void()> onEnd,
                             std::function<void()> onAskNext)
    : target_(target)
    , onEnd_(std::move(onEnd))
    , onAskNext_(std::move(onAskNext))
    , wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // Without a descriptor (the process is out of them) values still queue up; they are
    // simply never delivered, as for a target that has gone.
    if (wakeFd_ >= 0) {
        wake_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
        connect(wake_, &QSocketNotifier::activated, this, [this] { deliver(); });
    }
}

FeedbackRelay::~FeedbackRelay()
{
    delete wake_;
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void FeedbackRelay::send(int value)
{
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(value);
        wake = !wakePending_;
        wakePending_ = true;
    }
    if (wake && wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        // Cannot fail short of a counter overflow: at most one wake-up is outstanding.
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

void FeedbackRelay::sendEndGoingOn()
{
    send(kEndGoingOn);
}

void FeedbackRelay::askNext()
{
    send(kAskNext);
}

void FeedbackRelay::dropQueued()
{
    std::lock_guard lock(mutex_);
    pending_.clear();
}

void FeedbackRelay::discard()
{
    discarded_ = true;
    if (delivering_ == 0)
        delete this;
}

void FeedbackRelay::deliver()
{
    // Reset the descriptor first: a value sent from here on either is drained by the loop
    // below or, once the queue was found empty, writes the descriptor again.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
    ++delivering_;
    while (!discarded_) {
        int value = 0;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) {
                wakePending_ = false;
                break;
            }
            value = pending_.front();
            pending_.pop_front();
        }
        if (value == kAskNext) {
            if (onAskNext_)
                onAskNext_();
            continue;
        }
        if (value == kEndGoingOn)
            value = 100;
        else if (value == 100 && onEnd_)
            onEnd_();
        if (QObject *target = target_.data()) {
            FeedbackEvent fe(value);
            QCoreApplication::sendEvent(target, &fe);
        }
    }
    --delivering_;
    if (discarded_ && delivering_ == 0)
        delete this;
}

} // namespace tarvelo::services
