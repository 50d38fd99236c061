// The built program on the virtual desktop, driven and observed from outside as a user's
// tools would: xdotool, xwininfo, xprop and the accessibility tree.
#include "systemdesktop.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tarvelo::testing {
namespace {

// Each test starts its own copy of the program and waits up to 10 s for a window named "Tarvelo",
// then up to 5 s more until one such window is viewable; `window` keeps the id of that visible
// window for xdotool, xprop and the other tools.
class ProgramOnDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARVELO_REQUIRE_DESKTOP();
        program.start();
        const auto id = waitForWindow(QStringLiteral("Tarvelo"), 10000);
        ASSERT_TRUE(id.has_value()) << "the main window never appeared";
        // The visible one of the program's windows named so (Qt also has a hidden leader).
        ASSERT_TRUE(waitUntil(
            [&] {
                // The window is looked up again on every poll, because the first window found by
                // that name may not be the one that gets mapped.
                const auto g = windowGeometry(*findWindow(QStringLiteral("Tarvelo")));
                return g && g->viewable;
            },
            5000));
        // This is read only after the poll has succeeded, so it names the viewable window and not
        // the first one that appeared.
        window = *findWindow(QStringLiteral("Tarvelo"));
    }

    TarveloProcess program;
    QString window;
};

TEST_F(ProgramOnDesktop, MapsCentredWithItsClientAreaAndFadesIn)
{
    const auto g = windowGeometry(window);
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->width, 244);
    EXPECT_EQ(g->height, 267) << "under openbox's real frame";
    // Centred on the 1365 x 768 screen for the design size 250 x 322.
    EXPECT_NEAR(g->x, (1365 - 250) / 2, 6);
    EXPECT_NEAR(g->y, (768 - 322) / 2, 30);

    // The fade must reach full opacity within 2 s. When it does not, the message shows the last
    // value read, or -1 if the property could not be read.
    EXPECT_TRUE(waitUntil([&] { return windowOpacity(window) == kOpaque; }, 2000))
        << "opacity now " << windowOpacity(window).value_or(-1);

    // Reads the actions that the window manager allows for this window: minimising must be
    // offered, while maximising and resizing must not be.
    const auto actions =
        runCommand(QStringLiteral("xprop"),
                   { QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS") });
    EXPECT_TRUE(actions.out.contains(QLatin1String("_NET_WM_ACTION_MINIMIZE")));
    EXPECT_FALSE(actions.out.contains(QLatin1String("_NET_WM_ACTION_MAXIMIZE"))) << "no maximise";
    EXPECT_FALSE(actions.out.contains(QLatin1String("_NET_WM_ACTION_RESIZE"))) << "fixed size";
}

// The fade-in is seen from outside as a ramp, not a jump: the opacity passes through values
// between invisible and opaque for at least half a second.
TEST(ProgramStart, FadesInOverMostOfASecond)
{
    TARVELO_REQUIRE_DESKTOP();
    TarveloProcess program;
    program.start();
    // Watches the opacity of a newly started program from its first value to opaque.
    // std::is_sorted also accepts equal neighbours, so the values must never fall, though the same
    // value may be seen twice.
    const FadeSeen fade = watchFadeIn();
    EXPECT_TRUE(fade.opaque) << "the fade never ended";
    ASSERT_FALSE(fade.values.isEmpty()) << "no value between 0 and opaque was seen";
    EXPECT_GE(fade.spanMs, 500) << fade.values.size() << " values seen";
    EXPECT_GE(fade.values.size(), 10)
        << ::testing::PrintToString(std::vector<qint64>(fade.values.cbegin(), fade.values.cend()));
    EXPECT_TRUE(std::is_sorted(fade.values.cbegin(), fade.values.cend()))
        << "the fade-in only rises";
}

TEST_F(ProgramOnDesktop, PutsItsIconInTheTray)
{
    // Finds the tray by its exact class name and takes the first id that xdotool prints; an empty
    // output means no tray is running.
    const auto panel = runCommand(
        QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("^panel$") });
    const QString panelId = panel.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
    ASSERT_FALSE(panelId.isEmpty()) << "trayer's panel is not there";
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto tree =
                runCommand(QStringLiteral("xwininfo"),
                           { QStringLiteral("-id"), panelId, QStringLiteral("-tree") });
            // xwininfo -tree prints each child window with its ("instance" "class") pair, so this
            // matches an embedded window whose class hint is tarvelo/Tarvelo.
            return tree.out.contains(QLatin1String("(\"tarvelo\" \"Tarvelo\")"));
        },
        5000))
        << "no icon of the program is embedded in trayer";
}

TEST_F(ProgramOnDesktop, ShowsEveryControlInTheAccessibilityTree)
{
    QString tree;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The helper script prints one line per accessible object, with fields separated by
            // "|" and the role and name first. The tree is polled until the stop button shows up,
            // because it can fill in after the window is mapped.
            tree = runCommand(QStringLiteral("/usr/bin/python3"),
                              { QStringLiteral(TARVELO_SOURCE_DIR "/tests/support/atspi_tree.py"),
                                QStringLiteral("Tarvelo") })
                       .out;
            return tree.contains(QStringLiteral("push button|停止|"));
        },
        10000))
        << tree.toStdString();
    for (const char *line : { "push button|播放|", "push button|上一曲|", "push button|定时|",
                              "push button|下一曲|", "push button|停止|", "check box|静音|",
                              "slider|播放进度|", "list|播放列表|", "scroll bar|音量|" }) {
        EXPECT_TRUE(tree.contains(QString::fromUtf8(line))) << line << "\n" << tree.toStdString();
    }
    // The slider and the volume bar speak their values: the slider starts at 1.
    EXPECT_TRUE(
        tree.contains(QRegularExpression(QStringLiteral("\\|slider\\|播放进度\\|[^|\\n]*\\|1\\n"))))
        << tree.toStdString();
    EXPECT_TRUE(tree.contains(
        QRegularExpression(QStringLiteral("\\|scroll bar\\|音量\\|[^|\\n]*\\|\\d+\\n"))))
        << tree.toStdString();
}

TEST_F(ProgramOnDesktop, EscDoesNotCloseAndAltF4WhileStoppedEndsWithCodeZero)
{
    // The test waits for full opacity first, so that the keys reach a window that is fully shown.
    ASSERT_TRUE(waitUntil([&] { return windowOpacity(window) == kOpaque; }, 3000));
    runCommand(QStringLiteral("xdotool"),
               { QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    // Escape is sent straight to the window. If the program is still running after half a second,
    // Esc did not close it.
    runCommand(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("--window"),
                                            window, QStringLiteral("Escape") });
    EXPECT_FALSE(program.waitForExit(500)) << "Esc closed the window";

    runCommand(QStringLiteral("xdotool"),
               { QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    // Alt+F4 is sent without --window, so it goes to the active window through the window manager,
    // the same way a user would press it.
    runCommand(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("alt+F4") });
    ASSERT_TRUE(program.waitForExit(3000)) << "still running 3 s after Alt+F4";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
} // namespace tarvelo::testing
