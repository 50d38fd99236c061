// The track balloon on a desktop of two monitors (two-screens.json): the primary one, 1365
// pixels wide, lies right of a 1280-pixel monitor and 200 pixels lower than its top.

#include "guiapp.h"
#include "playback/transport.h"
#include "playlist/playlist.h"
#include "ui/balloontip.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace tarvelo::testing {
namespace {

TEST(BalloonOnTwoScreens, PointsAtTheTopCentreOfThePrimaryScreen)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the two-screen layout was not loaded";
    const QScreen *primary = QGuiApplication::primaryScreen();
    ASSERT_EQ(primary->geometry(), QRect(1280, 200, 1365, 768));

    GuiApp app;
    app.state.playlist = { QStringLiteral("/music/a.mp3") };
    playlist::rebuildList(app.ctx);
    app.state.currentIndex = 1;
    playback::nextCommand(app.ctx);

    const ui::BalloonTip *balloon = app.window.气球提示框;
    ASSERT_TRUE(balloon->isVisible());
    // 1280 + trunc(1365 / 2), at the primary screen's top.
    EXPECT_EQ(balloon->tail(), QPoint(1962, 200));
    EXPECT_EQ(QGuiApplication::screenAt(balloon->geometry().center()), primary);
}

} // namespace
} // namespace tarvelo::testing
