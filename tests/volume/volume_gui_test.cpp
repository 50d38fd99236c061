// The volume scroll bar and the mute box against a mixer double: the display refresh of the
// main timer, the user's changes, and a machine without a mixer.
#include "app/maintimer.h"
#include "guiapp.h"
#include "ui/mutebox.h"
#include "ui/playlistbox.h"
#include "volume/volume.h"
#include "volume/wiring.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tarvelo::testing {
namespace {

class VolumeGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.mixer.SelectMixerLine(services::Mixer::kMasterOutputLine);
        volume::connectVolumeControls(app.ctx);
    }

    QScrollBar &bar() { return *app.window.纵向滚动条_音量; }
    ui::MuteBox &muteBox() { return *app.window.选择框_静音; }

    GuiApp app;
};

TEST_F(VolumeGui, RefreshShowsTheLineAndWritesNothing)
{
    const struct
    {
        const char *what;
        int maxVolume;
        int channels;
        int left, right;
        bool readFails;
        int mute;
        int position;
    } cases[] = {
        { "maximum", 65535, 2, 65535, 65535, false, 0, 0 },
        { "silence", 65535, 2, 0, 0, false, 0, 100 },
        { "half, truncated", 65535, 2, 32768, 32768, false, 0, 49 },
        { "the level of a thumb at 30", 65535, 2, 45874, 45874, false, 0, 30 },
        { "the right channel of two", 65535, 2, 65535, 6553, false, 0, 90 },
        { "the right channel, the other way", 65535, 2, 0, 65535, false, 0, 0 },
        { "one channel", 65535, 1, 16384, 0, false, 0, 74 },
        { "amplified above the maximum", 65536, 2, 150000, 150000, false, 0, 0 },
        { "a failed read", 65535, 2, 30000, 30000, true, 0, 100 },
        { "a failed read, small maximum", 50, 2, 30, 30, true, 0, 100 },
        { "muted", 65535, 2, 65535, 65535, false, 1, 0 },
        { "mute state unreadable", 65535, 2, 65535, 65535, false, -1, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        app.mixer.maxVolume = c.maxVolume;
        app.mixer.channels = c.channels;
        app.mixer.volume[0] = c.left;
        app.mixer.volume[1] = c.right;
        app.mixer.readFails = c.readFails;
        app.mixer.mute = c.mute;
        app.mixer.writes.clear();
        // Start from the opposite display, so that every case moves both controls.
        {
            const QSignalBlocker quiet(&bar());
            bar().setValue(c.position > 50 ? 0 : 100);
        }
        muteBox().setChecked(c.mute != 1);
        muteBox().setText(c.mute == 1 ? QStringLiteral("静音") : QStringLiteral("放音"));
        const int muteBefore = app.mixer.mute;

        mainTimerTick(app.ctx);

        EXPECT_EQ(bar().value(), c.position);
        EXPECT_EQ(muteBox().isChecked(), c.mute == 1);
        EXPECT_EQ(muteBox().text(), c.mute == 1 ? QStringLiteral("放音") : QStringLiteral("静音"));
        EXPECT_TRUE(app.mixer.writes.isEmpty()) << "the refresh wrote to the mixer";
        EXPECT_EQ(app.mixer.mute, muteBefore);
    }
}

TEST_F(VolumeGui, WithoutAMixerTheBarShowsSilenceAndNothingBreaks)
{
    GuiApp bare;
    bare.mixer.available = false;
    bare.mixer.SelectMixerLine(services::Mixer::kMasterOutputLine);
    volume::connectVolumeControls(bare.ctx);
    bare.window.纵向滚动条_音量->setValue(20);

    mainTimerTick(bare.ctx);
    EXPECT_EQ(bare.window.纵向滚动条_音量->value(), 100);
    EXPECT_FALSE(bare.window.选择框_静音->isChecked());
    EXPECT_EQ(bare.window.选择框_静音->text(), QStringLiteral("静音"));

    // The user's changes reach a mixer that takes nothing.
    bare.window.纵向滚动条_音量->setSliderPosition(30);
    bare.window.选择框_静音->click();
    EXPECT_EQ(bare.window.选择框_静音->text(), QStringLiteral("放音"));
    EXPECT_TRUE(bare.mixer.writes.isEmpty());
    // The mute state cannot be read: the next refresh shows the box unticked.
    mainTimerTick(bare.ctx);
    EXPECT_FALSE(bare.window.选择框_静音->isChecked());
    EXPECT_EQ(bare.window.选择框_静音->text(), QStringLiteral("静音"));
}

TEST_F(VolumeGui, MovingTheBarSetsBothChannelsAndTheRefreshShowsTheSamePosition)
{
    app.mixer.maxVolume = 65535;
    app.mixer.volume[0] = 1000;
    app.mixer.volume[1] = 2000;
    mainTimerTick(app.ctx);

    // A drag of the thumb to 30, as the scroll bar reports it with tracking on.
    bar().setSliderPosition(30);
    ASSERT_EQ(app.mixer.writes.size(), 1);
    EXPECT_EQ(app.mixer.writes.last(), qMakePair(45874, 45874)); // trunc(70 × 65535 / 100)
    mainTimerTick(app.ctx);
    EXPECT_EQ(bar().value(), 30);

    // A line step down by key: 40, both channels again.
    QTest::keyClick(&bar(), Qt::Key_Down);
    EXPECT_EQ(bar().value(), 40);
    ASSERT_EQ(app.mixer.writes.size(), 2);
    EXPECT_EQ(app.mixer.writes.last(), qMakePair(39321, 39321));

    // To the bottom: silence; to the top: the maximum.
    QTest::keyClick(&bar(), Qt::Key_End);
    EXPECT_EQ(app.mixer.writes.last(), qMakePair(0, 0));
    QTest::keyClick(&bar(), Qt::Key_Home);
    EXPECT_EQ(app.mixer.writes.last(), qMakePair(65535, 65535));

    // An action that does not move the thumb writes nothing.
    const qsizetype writes = app.mixer.writes.size();
    QTest::keyClick(&bar(), Qt::Key_Up);
    EXPECT_EQ(app.mixer.writes.size(), writes);
}

TEST_F(VolumeGui, MuteBoxClickSetsTheMuteItsCaptionAndTheFocus)
{
    app.window.show();
    app.window.activateWindow();
    QApplication::setActiveWindow(&app.window);
    mainTimerTick(app.ctx);

    bar().setFocus();
    muteBox().click();
    EXPECT_TRUE(muteBox().isChecked());
    EXPECT_EQ(app.mixer.mute, 1);
    EXPECT_EQ(muteBox().text(), QStringLiteral("放音"));
    EXPECT_TRUE(app.window.列表框->hasFocus());

    bar().setFocus();
    muteBox().click();
    EXPECT_FALSE(muteBox().isChecked());
    EXPECT_EQ(app.mixer.mute, 0);
    EXPECT_EQ(muteBox().text(), QStringLiteral("静音"));
    EXPECT_TRUE(app.window.列表框->hasFocus());

    // Muted by another program: the next tick shows it.
    app.mixer.mute = 1;
    mainTimerTick(app.ctx);
    EXPECT_TRUE(muteBox().isChecked());
    EXPECT_EQ(muteBox().text(), QStringLiteral("放音"));
}

// The main window's own timer runs the refresh.
TEST_F(VolumeGui, TheMainTimerRefreshesTheDisplay)
{
    startMainTimer(app.ctx);
    app.mixer.volume[0] = app.mixer.volume[1] = 0;
    app.mixer.mute = 1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar().value() == 100; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return muteBox().isChecked(); }, 5000));
    EXPECT_TRUE(app.mixer.writes.isEmpty());
}

} // namespace
} // namespace tarvelo::testing
