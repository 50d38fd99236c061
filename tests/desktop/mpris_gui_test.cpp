// The media player a remote sees: every command, whichever way it comes, is announced with
// the properties it changed, and the properties follow the program's own state.

#include "desktop/mpris.h"
#include "guiapp.h"
#include "playback/wiring.h"
#include "playlist/playlist.h"
#include "ui/playlistbox.h"
#include "ui/progressslider.h"

#include <QAction>
#include <QDBusObjectPath>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace tarvelo::testing {
namespace {

// Fixture pairing a GuiApp with an MprisPlayer built on the same context. Tests call setTracks
// before creating their QSignalSpy, so the announcement from setTracks is never counted among a
// command's changes.
class Mpris : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The current index starts at 1. EachCommandAnnouncesWhatItChanged expects this same value
        // back after one Next and one Previous.
        app.state.currentIndex = 1;
        app.mixer.SelectMixerLine(services::Mixer::kMasterOutputLine);
        // The player member already exists here, because members are initialised before SetUp
        // runs. The transport is wired last, onto the state set just above.
        playback::connectTransport(app.ctx);
    }
    void setTracks(const QStringList &paths)
    {
        app.state.playlist = paths;
        playlist::rebuildList(app.ctx);
        // The list is rebuilt first so that the announced properties describe the new tracks.
        player.announceChanges();
    }
    // The changes announced by the next batch of signals, merged, waiting at most `ms`.
    QVariantMap changesWithin(QSignalSpy &spy, int ms = 1000)
    {
        // Waits at most `ms` for the first signal, then 50 ms more so that a burst of several
        // signals is collected whole. If nothing arrives the result is empty, which the tests
        // expecting no change rely on.
        spy.wait(ms);
        QTest::qWait(50);
        QVariantMap all;
        // Every signal must come from the player interface. Later values for the same key
        // overwrite earlier ones in the merged map.
        for (const QList<QVariant> &args : spy) {
            EXPECT_EQ(args.at(0).toString(), desktop::MprisPlayer::kPlayerInterface);
            const QVariantMap m = args.at(1).toMap();
            for (auto it = m.cbegin(); it != m.cend(); ++it)
                all.insert(it.key(), it.value());
        }
        // Cleared so that the next call sees only the signals that follow it.
        spy.clear();
        return all;
    }
    QString title(const QVariantMap &changed) const
    {
        // Returns an empty string when Metadata or its title is absent.
        return changed.value(QStringLiteral("Metadata"))
            .toMap()
            .value(QStringLiteral("xesam:title"))
            .toString();
    }

    GuiApp app;
    desktop::MprisPlayer player { app.ctx };
};

TEST_F(Mpris, EachCommandAnnouncesWhatItChanged)
{
    setTracks(
        { QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3"), QStringLiteral("/m/c.mp3") });
    // Created after setTracks, so the spy starts empty.
    QSignalSpy spy(&player, &desktop::MprisPlayer::propertiesChanged);

    struct Case
    {
        const char *name;
        std::function<void()> command;
        const char *property;
        QVariant value;
    };
    // The cases run in order and each depends on the state the one before left. For example,
    // "Pause while playing" follows "PlayPause from stopped", and the final stop-button case
    // reaches the player through the window, not MPRIS.
    const Case cases[] = {
        { "PlayPause from stopped", [&] { player.playPause(); }, "PlaybackStatus",
          QStringLiteral("Playing") },
        { "Pause while playing", [&] { player.pause(); }, "PlaybackStatus",
          QStringLiteral("Paused") },
        { "Play while paused", [&] { player.play(); }, "PlaybackStatus",
          QStringLiteral("Playing") },
        { "PlayPause while playing", [&] { player.playPause(); }, "PlaybackStatus",
          QStringLiteral("Paused") },
        { "Stop", [&] { player.stop(); }, "PlaybackStatus", QStringLiteral("Stopped") },
        { "Play while stopped", [&] { player.play(); }, "PlaybackStatus",
          QStringLiteral("Playing") },
        { "Next", [&] { player.next(); }, "Metadata", {} },
        { "Previous", [&] { player.previous(); }, "Metadata", {} },
        { "Shuffle on", [&] { player.setShuffle(true); }, "Shuffle", true },
        { "Loop Track", [&] { player.setLoopStatus(QStringLiteral("Track")); }, "LoopStatus",
          QStringLiteral("Track") },
        { "Loop Playlist", [&] { player.setLoopStatus(QStringLiteral("Playlist")); }, "LoopStatus",
          QStringLiteral("Playlist") },
        { "stop button", [&] { app.window.按钮_停止->click(); }, "PlaybackStatus",
          QStringLiteral("Stopped") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.command();
        const QVariantMap changed = changesWithin(spy);
        ASSERT_TRUE(changed.contains(QLatin1String(c.property)))
            << QStringList(changed.keys()).join(u',').toStdString();
        // Next and Previous carry no value, so for them only the presence of the key is checked.
        if (c.value.isValid()) {
            EXPECT_EQ(changed.value(QLatin1String(c.property)), c.value);
        }
    }
    // With three tracks, starting at 1, Next goes to 2 and Previous returns to 1.
    EXPECT_EQ(app.state.currentIndex, 1) << "next, then previous";
}

TEST_F(Mpris, PlayAndPauseActOnlyInTheirState)
{
    setTracks({ QStringLiteral("/m/a.mp3") });
    QSignalSpy spy(&player, &desktop::MprisPlayer::propertiesChanged);
    player.pause();
    // A short wait suffices, since nothing is expected to arrive.
    EXPECT_TRUE(changesWithin(spy, 300).isEmpty()) << "pause while stopped";
    EXPECT_EQ(app.player.GetPlayState(), 0);

    player.play();
    EXPECT_EQ(changesWithin(spy).value(QStringLiteral("PlaybackStatus")),
              QStringLiteral("Playing"));
    // The log's length before the second play. It must be unchanged afterwards for the player to
    // count as untouched.
    const qsizetype calls = app.player.log.size();
    player.play();
    EXPECT_TRUE(changesWithin(spy, 300).isEmpty()) << "play while playing";
    EXPECT_EQ(app.player.log.size(), calls) << "the player was not touched";
}

TEST_F(Mpris, MetadataNamesTheCurrentTrack)
{
    EXPECT_EQ(
        player.metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
        QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    // With no track, the map holds only mpris:trackid.
    EXPECT_EQ(player.metadata().size(), 1) << "nothing but the id without a track";

    QSignalSpy spy(&player, &desktop::MprisPlayer::propertiesChanged);
    // A file: URI adds its file as a drop does; the first track is now the current one.
    ASSERT_TRUE(player.openUri(QStringLiteral("file:///m/%E9%9F%B3%E4%B9%90/a.mp3")));
    EXPECT_FALSE(player.openUri(QStringLiteral("http://example.org/a.mp3")));
    // The percent-encoded URI decodes to the UTF-8 path, and the refused http URI adds nothing.
    ASSERT_EQ(app.state.playlist, QStringList { QString::fromUtf8("/m/音乐/a.mp3") });
    const QVariantMap changed = changesWithin(spy);
    EXPECT_EQ(title(changed), QStringLiteral("a.mp3"));
    const QVariantMap m = player.metadata();
    EXPECT_EQ(m.value(QStringLiteral("xesam:url")).toString(),
              QStringLiteral("file:///m/%E9%9F%B3%E4%B9%90/a.mp3"));
    // The file does not exist, so no length can be read.
    EXPECT_FALSE(m.contains(QStringLiteral("mpris:length"))) << "a missing file has no length";

    // The position maps onto the slider: a percent counts as a second without a length.
    app.window.滑块条_播放进度->setPosition(40);
    // Without a length, 40 on the slider counts as 40 seconds: 40 × 1,000,000 µs.
    EXPECT_EQ(player.positionUs(), 40'000'000);
}

} // namespace
} // namespace tarvelo::testing
