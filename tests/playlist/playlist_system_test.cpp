// The real program on the virtual desktop: the user edits the playlist with the keyboard and
// sees the result in the list, as the accessibility tree shows it.

#include "programdriver.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace tarvelo::testing {
namespace {

// A client-area point on the list's first row.
constexpr int kFirstRowX = 100, kFirstRowY = 56;

TEST(PlaylistSystem, DeleteRemovesTheSelectedRow)
{
    TARVELO_REQUIRE_DESKTOP();
    const Tones tones { { QStringLiteral("low"), 440, 5 }, { QStringLiteral("high"), 660, 5 } };
    ASSERT_TRUE(tones.made());

    TarveloProcess tarvelo;
    const auto window = startWithTracks(tarvelo, tones);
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

// Files whose names are not UTF-8, as old archives leave them (Latin-1, GBK): one on the
// command line, one handed over by a second copy started with it. Both show replacement
// characters in their rows, and both play.
TEST(PlaylistSystem, NamesThatAreNotUtf8ComeInAndPlay)
{
    TARVELO_REQUIRE_DESKTOP();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path());
    const QByteArray latin1 = base + "/caf\xe9.mp3";
    const QByteArray gbk = base + "/\xd2\xf4\xc0\xd6.mp3";
    // QTemporaryDir finds its entries by decoded names: these it could not remove.
    const auto removeByBytes = [&latin1, &gbk](void *) {
        std::remove(latin1.constData());
        std::remove(gbk.constData());
    };
    const std::unique_ptr<void, decltype(removeByBytes)> cleanup(&dir, removeByBytes);
    ASSERT_TRUE(makeToneMp3(dir.path(), QStringLiteral("low"), 440, 20));
    ASSERT_TRUE(makeToneMp3(dir.path(), QStringLiteral("high"), 660, 20));
    ASSERT_EQ(std::rename((base + "/low.mp3").constData(), latin1.constData()), 0);
    ASSERT_EQ(std::rename((base + "/high.mp3").constData(), gbk.constData()), 0);
    setSinkVolume(40000);

    TarveloProcess tarvelo;
    tarvelo.startWithByteArguments({ latin1 });
    const auto window = waitForWindow(QStringLiteral("Tarvelo"), 10000);
    ASSERT_TRUE(window);
    QString tree;
    const auto showsRow = [&tree](const QString &row, int timeoutMs) {
        return waitUntil(
            [&] {
                tree = accessibilityTree();
                return tree.contains(QLatin1Char('|') + row + QLatin1Char('|'));
            },
            timeoutMs);
    };
    ASSERT_TRUE(showsRow(QStringLiteral("1:   caf\uFFFD.mp3"), 10000)) << tree.toStdString();

    TarveloProcess second;
    second.startWithByteArguments({ gbk });
    ASSERT_TRUE(second.waitForExit(10000)) << "the second copy did not hand its file over";
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(showsRow(QStringLiteral("2:   \uFFFD\uFFFD\uFFFD\uFFFD.mp3"), 5000))
        << tree.toStdString();

    QThread::msleep(2000); // the window fades in
    QString last;
    for (const int x : { kPlayX, kNextX }) {
        SCOPED_TRACE(x == kPlayX ? "the Latin-1 name" : "the GBK name");
        clickAt(*window, x, kButtonY);
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto s = sinkInputs();
                return s.size() == 1 && s.first().index != last && !s.first().corked;
            },
            5000))
            << "the file never played";
        last = sinkInputs().first().index;
        EXPECT_GT(recordSecond().soundSeconds, 0.5);
    }
}

} // namespace
} // namespace tarvelo::testing
