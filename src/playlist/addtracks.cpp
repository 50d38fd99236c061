/*
 * Adds MP3 paths to the shared playlist in three ways: from the file dialog, from a dropped text,
 * or from a path list turned into such a text. addTracksCommand appends rows to the list box
 * directly, numbered on from the playlist's size, and only then appends the paths. dropFiles
 * appends the matching paths first, then rebuilds the whole list and selects its last row.
 * openFiles joins its paths with dropTextFor so they take the drop path. bindDropTarget routes the
 * list box's filesDropped signal to dropFiles.
 */
#include "playlist/addtracks.h"

#include "playlist/playlist.h"
#include "state/context.h"
#include "state/sharedstate.h"
#include "ui/dialogs.h"
#include "ui/mainwindow.h"
#include "ui/playlistbox.h"

#include <QStringView>

namespace tarvelo::playlist {

namespace {

bool isMp3Name(QStringView part)
{
    // An exact comparison: ".Mp3" and the like are not taken.
    return part.endsWith(u".mp3") || part.endsWith(u".MP3");
}

} // namespace

void addTracksCommand(AppContext &ctx)
{
    const QStringList chosen = ctx.dialogs.chooseFiles(
        QStringLiteral("请选择要加入播放列表的MP3文件"), QStringLiteral("mp3文件(*.mp3)"));
    if (chosen.isEmpty())
        return;
    // The size is read after the dialog has closed: a command run from its modal loop (a
    // scheduled period, a hotkey) may have changed the playlist meanwhile.
    const qsizetype before = ctx.state.playlist.size();
    QStringList rows;
    rows.reserve(chosen.size());
    // Numbers run on from the old size: with 3 tracks and 2 chosen, the rows read 4 and 5.
    for (qsizetype j = 0; j < chosen.size(); ++j)
        rows.append(rowText(static_cast<int>(before + j + 1), chosen.at(j)));
    // The rows are added before the playlist grows, so `before` and the row numbers still match
    // the tracks already shown.
    ctx.window.列表框->appendRows(rows);
    ctx.state.playlist.append(chosen);
}

void dropFiles(AppContext &ctx, const QString &dropText)
{
    const QStringView text(dropText);
    const QStringView separator(u"\r\n");
    QStringList &playlist = ctx.state.playlist;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = text.indexOf(separator, from);
        if (end < 0)
            end = text.size();
        // Two separators in a row give an empty part, which isMp3Name rejects.
        const QStringView part = text.sliced(from, end - from);
        if (isMp3Name(part))
            playlist.append(part.toString());
        // This may step past the text's end, which simply ends the loop.
        from = end + separator.size();
    }
    rebuildList(ctx);
    // An empty playlist gives -1 here.
    ctx.window.列表框->setSelection(static_cast<int>(playlist.size()) - 1);
}

void bindDropTarget(AppContext &ctx)
{
    ui::PlaylistBox *box = ctx.window.列表框;
    box->setAcceptFileDrops(true);
    // The lambda holds ctx by reference, so ctx has to outlive the box.
    QObject::connect(box, &ui::PlaylistBox::filesDropped, box,
                     [&ctx](const QString &text) { dropFiles(ctx, text); });
}

QString dropTextFor(const QStringList &paths)
{
    QString text;
    for (const QString &p : paths) {
        if (p.contains(QLatin1String("\r\n")))
            continue;
        text += p;
        text += QLatin1String("\r\n");
    }
    return text;
}

void openFiles(AppContext &ctx, const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    dropFiles(ctx, dropTextFor(paths));
}

} // namespace tarvelo::playlist
