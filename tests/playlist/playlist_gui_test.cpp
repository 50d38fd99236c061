// The playlist on real widgets (offscreen): the list display, the add dialog, drops.
#include "guiapp.h"
#include "playlist/addtracks.h"
#include "playlist/playlist.h"
#include "playlist/wiring.h"
#include "services/filename.h"
#include "ui/playlistbox.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <climits>

namespace tarvelo::playlist {
namespace {

using testing::ScriptedDialogs;

// The main window with every facility replaced by a test double, on a desktop without a
// tray host.
class PlaylistGui : public ::testing::Test, protected testing::GuiApp
{
protected:
    // trayHost is cleared in the constructor, so it is already false when SetUp and each test body
    // run.
    PlaylistGui() { trayHost = false; }

    void SetUp() override
    {
        // The current track starts at 1. The drop test sets it to 1 again and checks that a drop
        // leaves it there.
        state.currentIndex = 1;
        // The list box is bound as a drop target and its input is connected through ctx.
        // RealDrop's tests, which follow a drop from the native window into state.playlist, depend
        // on both.
        bindDropTarget(ctx);
        connectPlaylistInput(ctx);
    }

    // A reference into the window, not owned by the fixture; every helper and test reads the list
    // through it.
    ui::PlaylistBox &box() { return *window.列表框; }

    // The texts of all rows, top to bottom. A row reads as its 1-based number and colon, padded to
    // four characters, then a space and the file name without its folder: "1:   b.mp3", "10:
    // x.mp3", "3002: track 2999.mp3".
    QStringList rows()
    {
        QStringList texts;
        for (int r = 0; r < box().rowCount(); ++r)
            texts << box().rowText(r);
        return texts;
    }

    // A playlist of `n` tracks /m/t1.mp3 … shown in the list.
    void fill(int n)
    {
        // The playlist is replaced, not appended to, and rebuildList draws the rows from it, so
        // each call starts a case from exactly `n` rows.
        state.playlist.clear();
        for (int i = 1; i <= n; ++i)
            state.playlist << QStringLiteral("/m/t%1.mp3").arg(i);
        rebuildList(ctx);
    }
};

// Writes past the last row land on the last row, negative writes give -1, and a list without rows
// reads -1 whatever is written. For example, 3 rows and 5 written read 2, and INT_MIN reads -1.
TEST_F(PlaylistGui, SelectionIsClampedToTheRows)
{
    const struct
    {
        int rows;
        int written;
        int read;
    } cases[] = {
        { 3, 0, 0 },   { 3, 2, 2 },        { 3, 5, 2 },  { 3, INT_MAX, 2 }, { 3, -1, -1 },
        { 3, -7, -1 }, { 3, INT_MIN, -1 }, { 0, 0, -1 }, { 0, 4, -1 },      { 0, -1, -1 },
    };
    for (const auto &c : cases) {
        fill(c.rows);
        // Row 1 is selected first, so a written -1 must clear a selection rather than find none
        // already there.
        box().setSelection(1);
        box().setSelection(c.written);
        EXPECT_EQ(box().selection(), c.read) << c.rows << " rows, wrote " << c.written;
    }
}

TEST_F(PlaylistGui, RebuildShowsThePlaylistInOrderAndClearsTheSelection)
{
    // Duplicates stay as separate rows, and both "/" and "\" separate the folder from the name
    // shown.
    state.playlist = { QStringLiteral("/z/b.mp3"), QStringLiteral("D:\\a.mp3"),
                       QStringLiteral("D:\\a.mp3"), QStringLiteral("whole.mp3") };
    rebuildList(ctx);
    // A selection made before the rebuild must not survive it.
    box().setSelection(2);
    rebuildList(ctx);
    EXPECT_EQ(rows(),
              QStringList({ QStringLiteral("1:   b.mp3"), QStringLiteral("2:   a.mp3"),
                            QStringLiteral("3:   a.mp3"), QStringLiteral("4:   whole.mp3") }));
    EXPECT_EQ(box().selection(), -1);

    // The rows show the playlist as it was rebuilt, until the next rebuild.
    state.playlist.removeFirst();
    // The rows are a snapshot taken at rebuild: removing and renaming entries of state.playlist
    // changes neither the row count nor the texts, through rowText or through the model.
    state.playlist[0] = QStringLiteral("/changed.mp3");
    EXPECT_EQ(box().rowCount(), 4);
    EXPECT_EQ(box().rowText(0), QStringLiteral("1:   b.mp3"));
    EXPECT_EQ(box().model()->data(box().model()->index(1, 0)).toString(),
              QStringLiteral("2:   a.mp3"));

    state.playlist.clear();
    rebuildList(ctx);
    EXPECT_EQ(box().rowCount(), 0);
    EXPECT_EQ(box().selection(), -1);
    // A row past the end reads as an empty string rather than failing.
    EXPECT_EQ(box().rowText(0), QString());
}

// Adding inserts rows after the existing ones instead of resetting the model, accepts a path
// already in the playlist, and leaves the selection, the current track and the player alone.
TEST_F(PlaylistGui, AddingAppendsNumberedRowsBeforeThePathsWithoutRebuilding)
{
    fill(9);
    box().setSelection(4);
    state.currentIndex = 5;
    const QStringList before = rows();
    const QStringList chosen = { QStringLiteral("/new/x.mp3"), QStringLiteral("/new/y.mp3"),
                                 QStringLiteral("/m/t1.mp3") };
    // The scripted dialogs answer the next file choice with this list.
    dialogs.fileChoices.push_back(chosen);

    QSignalSpy resets(box().model(), &QAbstractItemModel::modelReset);
    QList<qsizetype> playlistSizeAtInsert;
    // Records the playlist's length each time rows are inserted. The expected {9} means one
    // insertion, signalled while the playlist still held only the 9 old paths.
    QObject::connect(box().model(), &QAbstractItemModel::rowsInserted, &box(),
                     [&] { playlistSizeAtInsert << state.playlist.size(); });

    addTracksCommand(ctx);

    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].kind, ScriptedDialogs::Kind::ChooseFiles);
    EXPECT_EQ(dialogs.calls[0].title, QStringLiteral("请选择要加入播放列表的MP3文件"));
    EXPECT_EQ(dialogs.calls[0].text, QStringLiteral("mp3文件(*.mp3)"));

    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(playlistSizeAtInsert, QList<qsizetype>({ 9 }));
    const QStringList now = rows();
    ASSERT_EQ(now.size(), 12);
    // The nine old rows keep their texts, and the new ones number on from 10.
    EXPECT_EQ(now.mid(0, 9), before);
    EXPECT_EQ(now.mid(9), QStringList({ QStringLiteral("10:  x.mp3"), QStringLiteral("11:  y.mp3"),
                                        QStringLiteral("12:  t1.mp3") }));
    EXPECT_EQ(state.playlist.mid(9), chosen);
    EXPECT_EQ(box().selection(), 4);
    EXPECT_EQ(state.currentIndex, 5);
    EXPECT_TRUE(player.log.isEmpty());
}

TEST_F(PlaylistGui, TheDialogsAnswerIsTakenWholeOrNotAtAll)
{
    // Far more names than 61,440 bytes hold: none may be lost.
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many << QStringLiteral("/home/user/Music/A rather long folder name/track %1.mp3").arg(i);

    const struct
    {
        const char *what;
        QStringList chosen;
    } cases[] = { { "cancel", {} }, { "thousands of files", many } };
    for (const auto &c : cases) {
        fill(2);
        box().setSelection(1);
        dialogs.fileChoices.push_back(c.chosen);
        addTracksCommand(ctx);
        // Cancelling adds nothing, and all 3000 names are added, both to the playlist and as rows,
        // in the order chosen.
        EXPECT_EQ(state.playlist.size(), 2 + c.chosen.size()) << c.what;
        EXPECT_EQ(box().rowCount(), 2 + c.chosen.size()) << c.what;
        EXPECT_EQ(state.playlist.mid(2), c.chosen) << c.what;
        EXPECT_EQ(box().selection(), 1) << c.what;
    }
    // Row 3001 is the 3002nd: 2 old tracks plus 3000 added. The number "3002:" is already wider
    // than four characters, so one space follows it.
    EXPECT_EQ(box().rowText(3001), QStringLiteral("3002: track 2999.mp3"));
    EXPECT_TRUE(player.log.isEmpty());
}

// The drop text is split on "\r\n", empty parts are skipped, and only names ending in ".mp3" or
// ".MP3" are taken. A bare "\r" does not split, so "/m/y.mp3\r/m/z.mp3" is one entry.
TEST_F(PlaylistGui, DropTakesMp3PathsRebuildsAndSelectsTheLastRow)
{
    const struct
    {
        const char *what;
        int tracksBefore;
        QString text;
        QStringList added;
    } cases[] = {
        { "mixed case and a folder",
          0,
          QStringLiteral("/m/a.mp3\r\n/m/b.MP3\r\n/m/c.Mp3\r\n/m/folder\r\n"),
          { QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.MP3") } },
        { "one non-MP3 on an empty list", 0, QStringLiteral("/m/notes.txt"), {} },
        { "nothing taken on a list", 3, QStringLiteral("/m/notes.txt"), {} },
        { "one path alone", 1, QStringLiteral("/m/x.mp3"), { QStringLiteral("/m/x.mp3") } },
        { "trailing separator leaves no empty part",
          0,
          QStringLiteral("/m/x.mp3\r\n"),
          { QStringLiteral("/m/x.mp3") } },
        { "empty parts and bare CR",
          0,
          QStringLiteral("\r\n\r\n/m/y.mp3\r/m/z.mp3\r\n.mp3"),
          { QStringLiteral("/m/y.mp3\r/m/z.mp3"), QStringLiteral(".mp3") } },
        { "empty text", 2, QString(), {} },
        { "extension inside the name only", 0, QStringLiteral("/m/a.mp3.txt\r\n/m/mp3"), {} },
    };
    for (const auto &c : cases) {
        fill(c.tracksBefore);
        const QStringList old = state.playlist;
        // Set for every case, so the check that a drop keeps it at 1 is made after the same start
        // each time.
        state.currentIndex = 1;
        // Row 0 is selected before the drop. Even when nothing is taken the list is rebuilt and
        // the last row selected: three tracks give 2, an empty list gives -1.
        box().setSelection(0);
        dropFiles(ctx, c.text);

        EXPECT_EQ(state.playlist, old + c.added) << c.what;
        ASSERT_EQ(box().rowCount(), state.playlist.size()) << c.what;
        if (!state.playlist.isEmpty()) {
            // The last row matches the row text function for the last entry, the same function the
            // list is drawn with.
            EXPECT_EQ(box().rowText(box().rowCount() - 1),
                      rowText(static_cast<int>(state.playlist.size()), state.playlist.last()))
                << c.what;
        }
        EXPECT_EQ(box().selection(), static_cast<int>(state.playlist.size()) - 1) << c.what;
        EXPECT_EQ(state.currentIndex, 1) << c.what;
    }
    EXPECT_TRUE(player.log.isEmpty());
}

TEST_F(PlaylistGui, LeftPressOpensTheDialogOnlyOnAnEmptyList)
{
    // A left press opens the add dialog only when the list is empty. With three tracks the queued
    // answer is never used.
    for (const int tracks : { 0, 3 }) {
        fill(tracks);
        dialogs.calls.clear();
        dialogs.fileChoices.push_back({ QStringLiteral("/m/new.mp3") });
        QTest::mousePress(box().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(box().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        // The unused choice is dropped, so it cannot answer a dialog in a later iteration or test.
        dialogs.fileChoices.clear();

        EXPECT_EQ(dialogs.callsOf(ScriptedDialogs::Kind::ChooseFiles).size(), tracks == 0 ? 1 : 0)
            << tracks;
        EXPECT_EQ(state.playlist.size(), tracks == 0 ? 1 : tracks) << tracks;
        EXPECT_EQ(box().rowCount(), state.playlist.size()) << tracks;
    }
    EXPECT_TRUE(player.log.isEmpty());
}

TEST_F(PlaylistGui, RowsAreOneLineOfTheFontPlusOnePixel)
{
    fill(30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Each row is one font line plus 1 pixel high. With a 15-pixel line, rows are 16 pixels and
    // row 29 starts at 464.
    const int line = box().fontMetrics().height();
    EXPECT_EQ(box().visualRect(box().model()->index(0, 0)).height(), line + 1);
    EXPECT_EQ(box().visualRect(box().model()->index(29, 0)).top(), 29 * (line + 1));
    EXPECT_EQ(box().height(), 222);
    EXPECT_EQ(box().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(box().selectionMode(), QAbstractItemView::SingleSelection);
}

// Drags and drops delivered to the main window's native window, as the platform delivers
// them, so that Qt itself picks the widget under the pointer that accepts drops.
class RealDrop : public PlaylistGui
{
protected:
    // Showing the window gives it a native window; windowHandle() is null until that exists.
    void SetUp() override
    {
        PlaylistGui::SetUp();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Returns whether the drag was accepted on entering the list.
    bool drop(const QList<QUrl> &urls)
    {
        // The mime data lives on the stack. Both events are delivered synchronously by sendEvent,
        // so it outlives their handling.
        QMimeData mime;
        mime.setUrls(urls);
        QWindow *native = window.windowHandle();
        // The point is mapped into window coordinates because the events go to the top-level
        // native window, and Qt picks the widget under that point.
        const QPointF at = box().mapTo(&window, box().rect().center());
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(native, &enter);
        // Acceptance is read from the enter event. The drop is sent even when the drag was
        // refused, so a refused drag can be seen to emit nothing.
        const bool accepted = enter.isAccepted();
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(native, &dropped);
        return accepted;
    }
};

// Local files are joined into one text with "\r\n". A single file gives no separator, and several
// give one after each, the last included. Web links are left out, and a drag of web links only is
// refused. The .txt passes in the text but never reaches the playlist.
TEST_F(RealDrop, LocalFilesReachTheListAsOneDropText)
{
    QSignalSpy texts(&box(), &ui::PlaylistBox::filesDropped);
    const QUrl web(QStringLiteral("https://example.org/c.mp3"));
    const struct
    {
        const char *what;
        QList<QUrl> urls;
        bool accepted;
        QStringList dropTexts;
    } cases[] = {
        { "one file",
          { QUrl::fromLocalFile(QStringLiteral("/m/a.mp3")) },
          true,
          { QStringLiteral("/m/a.mp3") } },
        { "several with a web link among them",
          { QUrl::fromLocalFile(QStringLiteral("/m/空 格.mp3")), web,
            QUrl::fromLocalFile(QStringLiteral("/m/b.txt")),
            QUrl::fromLocalFile(QStringLiteral("/m/c.MP3")) },
          true,
          { QStringLiteral("/m/空 格.mp3\r\n/m/b.txt\r\n/m/c.MP3\r\n") } },
        { "web links only", { web }, false, {} },
    };
    for (const auto &c : cases) {
        texts.clear();
        EXPECT_EQ(drop(c.urls), c.accepted) << c.what;
        QStringList got;
        for (const QList<QVariant> &args : std::as_const(texts))
            got << args.at(0).toString();
        EXPECT_EQ(got, c.dropTexts) << c.what;
    }
    // The playlist holds what all three drops took together, and the last drop selects its last
    // row.
    EXPECT_EQ(state.playlist,
              QStringList({ QStringLiteral("/m/a.mp3"), QStringLiteral("/m/空 格.mp3"),
                            QStringLiteral("/m/c.MP3") }));
    EXPECT_EQ(box().selection(), 2);
}

// A file manager sends names that are not UTF-8 as percent-encoded bytes; they reach the
// playlist with their bytes and show replacement characters in the rows.
TEST_F(RealDrop, NamesThatAreNotUtf8KeepTheirBytes)
{
    // Bytes that are not UTF-8 reach the playlist unchanged. Each row shows one replacement
    // character for each byte that cannot be decoded: one in the first name, four in the second.
    ASSERT_TRUE(drop({ QUrl(QStringLiteral("file:///m/caf%E9.mp3")),
                       QUrl(QStringLiteral("file:///m/%D2%F4%C0%D6.mp3")) }));
    ASSERT_EQ(state.playlist.size(), 2);
    EXPECT_EQ(services::fileNameBytes(state.playlist.at(0)), QByteArray("/m/caf\xe9.mp3"));
    EXPECT_EQ(services::fileNameBytes(state.playlist.at(1)), QByteArray("/m/\xd2\xf4\xc0\xd6.mp3"));
    EXPECT_EQ(box().rowText(0), QStringLiteral("1:   caf\uFFFD.mp3"));
    EXPECT_EQ(box().rowText(1), QStringLiteral("2:   \uFFFD\uFFFD\uFFFD\uFFFD.mp3"));
}

} // namespace
} // namespace tarvelo::playlist
