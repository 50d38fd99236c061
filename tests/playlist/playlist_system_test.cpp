// The real program on the virtual desktop: the user edits the playlist with the keyboard and
// sees the result in the list, as the accessibility tree shows it.

#include "programdriver.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <utility>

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
// command line, one handed over by a second copy started with it, one dropped from another
// program. Each shows replacement characters in its row, and each plays.
TEST(PlaylistSystem, NamesThatAreNotUtf8ComeInAndPlay)
{
    TARVELO_REQUIRE_DESKTOP();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path());
    const QByteArray latin1 = base + "/caf\xe9.mp3";
    const QByteArray gbk = base + "/\xd2\xf4\xc0\xd6.mp3";
    const QByteArray dropped = base + "/\xe9t\xe9.mp3";
    // QTemporaryDir finds its entries by decoded names: these it could not remove.
    const auto removeByBytes = [&](void *) {
        for (const QByteArray &name : { latin1, gbk, dropped })
            std::remove(name.constData());
    };
    const std::unique_ptr<void, decltype(removeByBytes)> cleanup(&dir, removeByBytes);
    ASSERT_TRUE(makeToneMp3(dir.path(), QStringLiteral("low"), 440, 20));
    ASSERT_TRUE(makeToneMp3(dir.path(), QStringLiteral("high"), 660, 20));
    ASSERT_TRUE(makeToneMp3(dir.path(), QStringLiteral("top"), 880, 20));
    ASSERT_EQ(std::rename((base + "/low.mp3").constData(), latin1.constData()), 0);
    ASSERT_EQ(std::rename((base + "/high.mp3").constData(), gbk.constData()), 0);
    ASSERT_EQ(std::rename((base + "/top.mp3").constData(), dropped.constData()), 0);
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
    DragSource fileManager({ dropped });
    ASSERT_TRUE(fileManager.dropOnto(*window, kListX, kListY)) << "the drop was refused";
    ASSERT_TRUE(showsRow(QStringLiteral("3:   \uFFFDt\uFFFD.mp3"), 5000)) << tree.toStdString();

    QString last;
    for (const auto &[x, name] :
         { std::pair { kPlayX, "the Latin-1 name" }, std::pair { kNextX, "the GBK name" },
           std::pair { kNextX, "the dropped name" } }) {
        SCOPED_TRACE(name);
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
