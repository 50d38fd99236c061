// The real program on the virtual desktop: the user edits the playlist with the keyboard and
// sees the result in the list, as the accessibility tree shows it.

#include "programdriver.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvelo::testing {
namespace {

// A client-area point on the list's first row.
constexpr int kFirstRowX = 100, kFirstRowY = 56;

TEST(PlaylistSystem, DeleteRemovesTheSelectedRow)
{
    TARVELO_REQUIRE_DESKTOP();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(makeToneMp3(dir.path(), QStringLiteral("low"), 440, 5));
    ASSERT_TRUE(makeToneMp3(dir.path(), QStringLiteral("high"), 660, 5));

    TarveloProcess tarvelo;
    const auto window =
        startWithTracks(tarvelo, dir.path(), QStringLiteral("\"low.mp3\" \"high.mp3\""));
    ASSERT_TRUE(window);
    QString tree;
    ASSERT_TRUE(waitUntil(
        [&] {
            tree = accessibilityTree();
            return tree.contains(QStringLiteral("|1:   low.mp3|")) &&
                   tree.contains(QStringLiteral("|2:   high.mp3|"));
        },
        5000))
        << tree.toStdString();

    clickAt(*window, kFirstRowX, kFirstRowY);
    runCommand(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Delete") });

    EXPECT_TRUE(waitUntil(
        [&] {
            tree = accessibilityTree();
            return tree.contains(QStringLiteral("|1:   high.mp3|")) &&
                   !tree.contains(QStringLiteral("low.mp3"));
        },
        5000))
        << tree.toStdString();
    EXPECT_TRUE(sinkInputs().isEmpty()) << "nothing was playing, nothing plays";
}

} // namespace
} // namespace tarvelo::testing
