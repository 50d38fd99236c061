/*
 * Drives the running program from outside as a user would, and reads back what it shows. Clicks
 * and typing go through xdotool at client-area points of a window. startWithTracks starts the
 * program, waits for its window and fills the list through the file dialog. Captions and states
 * come from the accessibility tree, printed by a Python script as one '|'-separated line per node,
 * and playback state comes over MPRIS through dbus-send.
 */
#include "programdriver.h"

#include <QThread>

namespace tarvelo::testing {

namespace {

// The dialog is found by this title both to know it opened and to know it has closed again.
const QString kAddDialog = QStringLiteral("请选择要加入播放列表的MP3文件");
const QString kTreeScript = QStringLiteral(TARVELO_SOURCE_DIR "/tests/support/atspi_tree.py");

} // namespace

DragSource::DragSource(const QList<QByteArray> &paths)
{
    QStringList urls;
    for (const QByteArray &path : paths)
        urls << QString::fromLatin1("file://" + path.toPercentEncoding("/"));
    process_.setProcessEnvironment(desktopEnvironment());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(TARVELO_DRAG_SOURCE), urls);
}

DragSource::~DragSource()
{
    // The source ends when its input closes.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool DragSource::dropOnto(const QString &window, int x, int y)
{
    std::optional<QString> from;
    // The pointer is only pressed once the source's window is mapped and viewable, or the press
    // would land elsewhere.
    if (!process_.waitForStarted(5000) ||
        !waitUntil(
            [&] {
                from = findWindow(QStringLiteral("tarvelo-drag-source"));
                return from && viewable(*from);
            },
            5000))
        return false;
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), *from, QStringLiteral("60"),
              QStringLiteral("60") });
    xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") });
    // The pointer travels onto the target in a few steps, each a moment apart, as a hand
    // moves it: the target answers each position before the drop.
    for (int step = 4; step >= 0; --step) {
        QThread::msleep(100);
        xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                  QString::number(x - 8 * step), QString::number(y) });
    }
    QThread::msleep(100);
    xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") });
    // Reads until the helper has printed a whole line, or until 5 s pass with no output; the drop
    // counts only when that line is "copied".
    while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
    }
    return process_.readLine().trimmed() == "copied";
}

QStringList treeNode(const QString &role, const QString &name)
{
    const QString tree = accessibilityTree();
    for (const QString &line : tree.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('|'));
        // Lines with fewer than five fields are skipped, so fields[4] is always there; an empty
        // `name` matches any node with the role.
        if (fields.size() >= 5 && fields[1] == role && (name.isEmpty() || fields[2] == name))
            return fields;
    }
    return {};
}

int barPosition()
{
    const QStringList node = treeNode(QStringLiteral("scroll bar"), QStringLiteral("音量"));
    bool ok = false;
    // With no node, value(4) is an empty string, toInt fails and the result is -1.
    const int value = node.value(4).toInt(&ok);
    return ok ? value : -1;
}

QString muteBoxShows()
{
    const QStringList node = treeNode(QStringLiteral("check box"));
    if (node.isEmpty())
        return {};
    // The states field is comma-separated, so "checked" must be one whole entry, not just part of
    // another state's name.
    const bool checked = node[3].split(QLatin1Char(',')).contains(QStringLiteral("checked"));
    return node[2] + (checked ? QStringLiteral(" checked") : QString());
}

QString playbackStatus(int timeoutMs)
{
    const QString out = runCommand(QStringLiteral("dbus-send"),
                                   { QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                     QStringLiteral("--reply-timeout=%1").arg(timeoutMs),
                                     QStringLiteral("--dest=org.mpris.MediaPlayer2.tarvelo"),
                                     QStringLiteral("/org/mpris/MediaPlayer2"),
                                     QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                     QStringLiteral("string:org.mpris.MediaPlayer2.Player"),
                                     QStringLiteral("string:PlaybackStatus") },
                                   timeoutMs + 2000)
                            .out;
    // The reply prints the string in quotes; searching for the quoted form keeps a bare word
    // elsewhere in the reply from matching.
    for (const char *status : { "Playing", "Paused", "Stopped" })
        if (out.contains(QStringLiteral("\"%1\"").arg(QLatin1String(status))))
            return QLatin1String(status);
    return {};
}

void callPlayer(const char *method)
{
    // Without --print-reply dbus-send does not wait for the method's answer.
    runCommand(QStringLiteral("dbus-send"),
               { QStringLiteral("--session"), QStringLiteral("--type=method_call"),
                 QStringLiteral("--dest=org.mpris.MediaPlayer2.tarvelo"),
                 QStringLiteral("/org/mpris/MediaPlayer2"),
                 QStringLiteral("org.mpris.MediaPlayer2.Player.") + QLatin1String(method) });
}

void clickAt(const QString &window, int x, int y)
{
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
              QString::number(y) });
    xdotool({ QStringLiteral("click"), QStringLiteral("1") });
}

void typeAndEnter(const QString &text)
{
    xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text });
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
}

SoundReport recordSecond()
{
    Recording recording;
    if (!recording.started())
        return {};
    QThread::msleep(1000);
    return recording.stop();
}

std::optional<QString> startWithTracks(TarveloProcess &tarvelo, const QString &dir,
                                       const QString &quotedNames)
{
    tarvelo.start();
    const auto window = waitForWindow(QStringLiteral("Tarvelo"), 10000);
    if (!window)
        return std::nullopt;
    QThread::msleep(2500); // the window fades in
    if (!addTracks(*window, dir, quotedNames))
        return std::nullopt;
    return window;
}

std::optional<QString> startWithTracks(TarveloProcess &tarvelo, const Tones &tones)
{
    return startWithTracks(tarvelo, tones.path(), tones.quotedNames());
}

std::optional<QString> startWithFiles(TarveloProcess &tarvelo, const QStringList &files,
                                      const QStringList &extraEnv)
{
    tarvelo.start(files, extraEnv);
    const auto window = waitForWindow(QStringLiteral("Tarvelo"), 10000);
    if (window)
        QThread::msleep(2500); // the window fades in
    return window;
}

bool addTracks(const QString &window, const QString &dir, const QString &quotedNames)
{
    // A click on the empty list opens the file dialog; go to the folder, then take the files.
    clickAt(window, kListX, kListY);
    // The first Enter goes into the folder, the second takes the files; the step only counts once
    // the dialog has gone away.
    if (!waitForWindow(kAddDialog, 10000))
        return false;
    QThread::msleep(500);
    typeAndEnter(dir);
    QThread::msleep(500);
    typeAndEnter(quotedNames);
    return waitUntil([] { return !findWindow(kAddDialog); }, 10000);
}

int warningsShown()
{
    const QString out = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), QStringLiteral("^警告$") });
    // xdotool prints one window id per line, and skipping empty parts makes no output count as 0.
    return static_cast<int>(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

QString accessibilityTree()
{
    return runCommand(QStringLiteral("/usr/bin/python3"),
                      { kTreeScript, QStringLiteral("Tarvelo") })
        .out;
}

QString playCaption()
{
    const QString tree = accessibilityTree();
    // Matching "push button|caption|" ties the caption to a button node, not to other text in the
    // tree.
    for (const char *caption : { "播放", "暂停", "继续" }) {
        const QString c = QString::fromUtf8(caption);
        if (tree.contains(QStringLiteral("push button|%1|").arg(c)))
            return c;
    }
    return {};
}

TreeReader::TreeReader()
    : loop_(std::make_unique<QProcess>())
{
    loop_->setProgram(QStringLiteral("/bin/sh"));
    // The script's output is thrown away: the loop only keeps the program busy answering
    // accessibility queries.
    loop_->setArguments({ QStringLiteral("-c"),
                          QStringLiteral("while :; do /usr/bin/python3 '%1' Tarvelo >/dev/null "
                                         "2>&1; done")
                              .arg(kTreeScript) });
    loop_->start();
    loop_->waitForStarted(5000);
}

TreeReader::~TreeReader()
{
    loop_->kill();
    loop_->waitForFinished(5000);
}

} // namespace tarvelo::testing
