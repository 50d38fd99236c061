// The real program on the virtual desktop and sound server: the volume scroll bar and the
// mute box follow the default sink when another program changes it, and set it when the
// user moves or clicks them. Seen from outside through pactl and the accessibility tree.

#include "programdriver.h"

#include <gtest/gtest.h>

namespace tarvelo::testing {
namespace {

// The client-area point of the scroll bar's channel near its bottom.
constexpr int kBarX = 234, kBarLowY = 240;

class VolumeSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARVELO_REQUIRE_DESKTOP();
        setSinkVolume(65536, 65536);
        setSinkMute(false);
        program.start();
        const auto id = waitForWindow(QStringLiteral("Tarvelo"), 10000);
        ASSERT_TRUE(id);
        window = *id;
        ASSERT_TRUE(waitUntil([] { return barPosition() == 0; }, 10000))
            << "the scroll bar never showed the sink's level";
    }
    void TearDown() override
    {
        setSinkVolume(65536, 65536);
        setSinkMute(false);
    }

    TarveloProcess program;
    QString window;
};

// The main timer ticks once a second; the tree is given a little more to be read.
constexpr int kShowsWithinMs = 2500;

TEST_F(VolumeSystem, ChangesMadeByAnotherProgramShowOnTheNextTick)
{
    const struct
    {
        int left, right;
        int position;
    } cases[] = {
        { 32768, 32768, 50 }, { 6554, 6554, 89 },
        { 0, 0, 100 },        { 65536, 0, 100 }, // the right channel is the one shown
        { 0, 65536, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << " " << c.right);
        setSinkVolume(c.left, c.right);
        EXPECT_TRUE(waitUntil([&] { return barPosition() == c.position; }, kShowsWithinMs))
            << "shows " << barPosition();
    }

    setSinkMute(true);
    EXPECT_TRUE(
        waitUntil([] { return muteBoxShows() == QStringLiteral("放音 checked"); }, kShowsWithinMs))
        << muteBoxShows().toStdString();
    setSinkMute(false);
    EXPECT_TRUE(waitUntil([] { return muteBoxShows() == QStringLiteral("静音"); }, kShowsWithinMs))
        << muteBoxShows().toStdString();
    EXPECT_EQ(sinkVolume(), std::vector<int>({ 0, 65536 })) << "the display wrote to the sink";
}

TEST_F(VolumeSystem, TheMuteBoxMutesAndUnmutesTheSink)
{
    clickAt(window, kMuteX, kMuteY);
    EXPECT_TRUE(waitUntil([] { return sinkMuted() == true; }, 3000));
    EXPECT_TRUE(waitUntil([] { return muteBoxShows() == QStringLiteral("放音 checked"); }, 3000))
        << muteBoxShows().toStdString();

    clickAt(window, kMuteX, kMuteY);
    EXPECT_TRUE(waitUntil([] { return sinkMuted() == false; }, 3000));
    EXPECT_TRUE(waitUntil([] { return muteBoxShows() == QStringLiteral("静音"); }, 3000))
        << muteBoxShows().toStdString();
}

TEST_F(VolumeSystem, TheScrollBarSetsBothChannels)
{
    setSinkVolume(30000, 60000);
    ASSERT_TRUE(waitUntil([] { return barPosition() == 8; }, kShowsWithinMs)) << barPosition();

    // A click on the channel below the thumb moves it down.
    clickAt(window, kBarX, kBarLowY);
    ASSERT_TRUE(waitUntil(
        [] {
            const std::vector<int> levels = sinkVolume();
            return levels.size() == 2 && levels[0] == levels[1];
        },
        3000))
        << "the channels stayed apart";
    int position = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            position = barPosition();
            return position > 8;
        },
        3000));
    const int level = static_cast<int>((100.0 - position) * 65536 / 100);
    EXPECT_TRUE(waitUntil(
        [&] {
            return sinkVolume() == std::vector<int>({ level, level });
        },
        3000))
        << "position " << position << ", levels " << ::testing::PrintToString(sinkVolume());
}

} // namespace
} // namespace tarvelo::testing
