// Long playback of the real program while a screen reader reads its accessibility tree.

#include "programdriver.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace tarvelo::testing {
namespace {

// Ten minutes of one long track: the one stream plays on, never replaced, never corked.
TEST(PlaybackSoak, TenMinutesOfOneTrackWhileTheAccessibilityTreeIsRead)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("long"), 440, 11 * 60 } };
    ASSERT_TRUE(tones.made());
    setSinkVolume(65536);

    TarveloProcess tarvelo;
    const auto window = startWithTracks(tarvelo, tones);
    ASSERT_TRUE(window);
    TreeReader reader;
    clickAt(*window, kPlayX, kButtonY);
    ASSERT_TRUE(waitUntil([] { return sinkInputs().size() == 1; }, 5000));
    const QString stream = sinkInputs().first().index;

    QElapsedTimer played;
    played.start();
    while (played.elapsed() < 10 * 60 * 1000) {
        const auto now = sinkInputs();
        ASSERT_EQ(now.size(), 1) << "after " << played.elapsed() / 1000 << " s";
        ASSERT_EQ(now.first().index.toStdString(), stream.toStdString())
            << "the stream was replaced after " << played.elapsed() / 1000 << " s";
        ASSERT_FALSE(now.first().corked);
        QThread::msleep(1000);
    }
    EXPECT_EQ(playCaption(), QStringLiteral("暂停"));
    EXPECT_GT(recordSecond().soundSeconds, 0.9);
}

} // namespace
} // namespace tarvelo::testing
