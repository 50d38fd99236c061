/*
 * Checks that FeedbackRelay hands each value given to send to its target as a FeedbackEvent, in
 * order, even when send runs on another thread. It also checks that deleting the target or calling
 * discard stops delivery, and that discard may be called from inside a delivery. The tests release
 * each relay only through discard, never with delete.
 */
#include "services/feedback.h"
#include "services/feedbackrelay.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using tarvelo::services::FeedbackEvent;
using tarvelo::services::FeedbackRelay;

namespace {

// Records the value of every FeedbackEvent and then calls onValue, if set, so a test can act in
// the middle of a delivery.
class Target : public QObject
{
public:
    std::vector<int> values;
    std::function<void(int)> onValue;

    bool event(QEvent *e) override
    {
        // Other event types go to QObject::event so that Qt's own events are still handled.
        if (e->type() != FeedbackEvent::kType)
            return QObject::event(e);
        const int v = static_cast<FeedbackEvent *>(e)->value();
        values.push_back(v);
        if (onValue)
            onValue(v);
        return true;
    }
};

class FeedbackRelayTest : public testing::Test
{
protected:
    // Runs the event loop five times so that values already sent reach the target before the
    // checks read them.
    void process()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // QCoreApplication keeps a reference to argc and to the argv pointers. These members are
    // declared before app_, so they are built before it and destroyed after it.
    int argc_ = 1;
    char name_[8] = "relay";
    char *argv_[2] = { name_, nullptr };
    QCoreApplication app_ { argc_, argv_ };
};

} // namespace

TEST_F(FeedbackRelayTest, DeliversEveryValueInOrderFromAnotherThread)
{
    Target target;
    bool ended = false;
    auto *relay = new FeedbackRelay(&target, [&] {
        ended = true;
        // Passes only if the end callback runs after all 20000 earlier values are recorded and
        // before the target records 100.
        EXPECT_EQ(target.values.size(), 20000u) << "the end comes before the value 100 does";
    });
    std::thread sender([relay] {
        for (int i = 0; i < 20000; ++i)
            relay->send(i % 100);
        relay->send(100);
    });
    QElapsedTimer t;
    t.start();
    // The ten-second limit makes a lost value fail the test instead of hanging it.
    while (target.values.size() < 20001 && t.elapsed() < 10000)
        QCoreApplication::processEvents();
    sender.join();
    // Values sent just before the join may still be queued.
    process();
    ASSERT_EQ(target.values.size(), 20001u);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(target.values[static_cast<std::size_t>(i)], i % 100);
    EXPECT_EQ(target.values.back(), 100);
    EXPECT_TRUE(ended);
    relay->discard();
}

TEST_F(FeedbackRelayTest, ADeletedTargetReceivesNothing)
{
    auto *target = new Target;
    std::vector<int> *seen = &target->values;
    auto *relay = new FeedbackRelay(target, {});
    relay->send(1);
    process();
    ASSERT_EQ(*seen, std::vector<int> { 1 });
    delete target;
    relay->send(2);
    relay->send(100);
    process(); // no crash, nothing to deliver to
    relay->discard();
}

TEST_F(FeedbackRelayTest, DiscardDropsWhatIsStillQueued)
{
    Target target;
    auto *relay = new FeedbackRelay(&target, [] { ADD_FAILURE() << "a discarded relay ended"; });
    relay->send(5);
    relay->send(100);
    // Discarding before the loop runs drops 5 and 100 both, so the end callback must never fire.
    relay->discard();
    process();
    EXPECT_TRUE(target.values.empty());
}

// The target's handler may discard the player whose value it is handling (the end of a
// track starts the next one): the rest of the queue is dropped and the relay goes safely.
TEST_F(FeedbackRelayTest, DiscardFromInsideADelivery)
{
    Target target;
    auto *relay = new FeedbackRelay(&target, {});
    target.onValue = [&](int v) {
        if (v == 2)
            relay->discard();
    };
    for (int v : { 1, 2, 3, 100 })
        relay->send(v);
    process();
    // 3 and 100 were queued before the discard, yet they are never delivered.
    EXPECT_EQ(target.values, (std::vector<int> { 1, 2 }));
}
