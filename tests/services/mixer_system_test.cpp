#include "services/system.h"
#include "soundcheck.h"
#include "systemdesktop.h"

#include <gtest/gtest.h>

using namespace tarvelo::testing;
using tarvelo::services::Mixer;

namespace {

// The writes are sent, not waited for: the sink shows them a moment later.
bool reaches(const std::vector<int> &levels)
{
    return waitUntil([&] { return sinkVolume() == levels; }, 2000, 20);
}
bool reachesMute(bool muted)
{
    return waitUntil([&] { return sinkMuted() == std::optional<bool>(muted); }, 2000, 20);
}

class MixerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TARVELO_REQUIRE_DESKTOP();
        resetTestSink();
        mixer = tarvelo::services::makeSystemMixer();
    }
    void TearDown() override { resetTestSink(); }

    std::unique_ptr<Mixer> mixer;
};

// A mono null sink made the default for the test's length.
class MonoSink
{
public:
    MonoSink()
    {
        module_ = pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                          QStringLiteral("sink_name=tarvelo_mono"), QStringLiteral("channels=1"),
                          QStringLiteral("channel_map=mono") })
                      .out.trimmed();
        makeDefault(QStringLiteral("tarvelo_mono"));
    }
    ~MonoSink()
    {
        makeDefault(QStringLiteral("tarvelo_test"));
        if (!module_.isEmpty())
            pactl({ QStringLiteral("unload-module"), module_ });
    }
    bool loaded() const { return !module_.isEmpty(); }

private:
    // Sets the server's default sink and waits until the server names it so: PipeWire's
    // session manager changes the default a moment after pactl returns.
    static void makeDefault(const QString &sink)
    {
        pactl({ QStringLiteral("set-default-sink"), sink });
        waitUntil(
            [&] { return pactl({ QStringLiteral("get-default-sink") }).out.trimmed() == sink; },
            5000);
    }

    QString module_;
};

} // namespace

TEST_F(MixerTest, StereoDefaultSink)
{
    ASSERT_EQ(mixer->SelectMixerLine(Mixer::kMasterOutputLine), 1);
    EXPECT_EQ(mixer->GetMaxVolume(), 65536);

    EXPECT_EQ(mixer->SetVolume(30000, 40000), 1);
    EXPECT_TRUE(reaches(std::vector<int> { 30000, 40000 }));
    int left = 0;
    int right = 0;
    EXPECT_EQ(mixer->GetVolume(left, right), 1);
    EXPECT_EQ(left, 30000);
    EXPECT_EQ(right, 40000);
    // One variable for both: it holds the right channel.
    int both = 0;
    EXPECT_EQ(mixer->GetVolume(both, both), 1);
    EXPECT_EQ(both, 40000);

    // A change made by another program is read back once the server has announced it.
    setSinkVolume(12345, 23456);
    EXPECT_TRUE(waitUntil(
        [&] { return mixer->GetVolume(left, right) == 1 && left == 12345 && right == 23456; }, 2000,
        10))
        << left << " " << right;

    EXPECT_EQ(mixer->SetMute(1), 1);
    EXPECT_EQ(mixer->GetMute(), 1);
    EXPECT_TRUE(reachesMute(true));
    EXPECT_EQ(mixer->SetMute(0), 1);
    EXPECT_EQ(mixer->GetMute(), 0);
    EXPECT_TRUE(reachesMute(false));
}

// The line follows the default sink on every call: selected while the stereo sink was the
// default, the mixer controls the mono one once it is made the default, channel 0 only.
TEST_F(MixerTest, MonoSinkAndTheDefaultFollowed)
{
    ASSERT_EQ(mixer->SelectMixerLine(Mixer::kMasterOutputLine), 1);
    {
        MonoSink mono;
        ASSERT_TRUE(mono.loaded());
        // Set at once, before the server has told the mixer of the new default: the write
        // still lands on the mono sink, channel 0 only. (PipeWire's pulse server shows the
        // mixer the new default only a moment later, and names the old one until then.)
        if (onPipeWire())
            waitUntil(
                [&] {
                    int l = 0, r = 0;
                    return mixer->GetVolume(l, r) == 1 && r == -1;
                },
                2000, 10);
        EXPECT_EQ(mixer->SetVolume(20000, 50000), 1);
        EXPECT_TRUE(reaches(std::vector<int> { 20000 }));
        int both = 0;
        EXPECT_TRUE(waitUntil([&] { return mixer->GetVolume(both, both) == 1 && both == 20000; },
                              2000, 10));
        int left = 0;
        int right = 0;
        EXPECT_EQ(mixer->GetVolume(left, right), 1);
        EXPECT_EQ(left, 20000);
        EXPECT_EQ(right, -1);
        EXPECT_EQ(mixer->SetMute(1), 1);
        EXPECT_TRUE(reachesMute(true));
        EXPECT_EQ(mixer->GetMute(), 1);
        EXPECT_EQ(mixer->SetMute(0), 1);
        EXPECT_EQ(mixer->GetMute(), 0);
    }
    // Back on the stereo sink.
    EXPECT_EQ(mixer->SetVolume(1000, 2000), 1);
    EXPECT_TRUE(reaches(std::vector<int> { 1000, 2000 }));
}
