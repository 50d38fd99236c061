#pragma once

// Drives the real program on the virtual desktop as a user does (xdotool), and observes it
// from outside: its streams through pactl, its captions through the accessibility tree.

#include "soundcheck.h"
#include "systemdesktop.h"

#include <QList>
#include <QProcess>
#include <QString>

#include <memory>
#include <optional>

namespace tarvelo::testing {

// Client-area points of the controls.
constexpr int kPlayX = 25, kPreviousX = 74, kNextX = 170, kStopX = 219, kButtonY = 12;
constexpr int kListX = 100, kListY = 150;
constexpr int kMuteX = 234, kMuteY = 63;

void clickAt(const QString &window, int x, int y);
void typeAndEnter(const QString &text);

// What the sink plays during about a second.
SoundReport recordSecond();

// Starts `tarvelo` and adds the files `quotedNames` ("\"a.mp3\" \"b.mp3\"") of `dir` through
// the file dialog that a click on the empty list opens. Returns the main window, or nothing
// when a step did not come.
std::optional<QString> startWithTracks(TarveloProcess &tarvelo, const QString &dir,
                                       const QString &quotedNames);
// Starts `tarvelo` and adds all of `tones` the same way.
std::optional<QString> startWithTracks(TarveloProcess &tarvelo, const Tones &tones);
// Starts `tarvelo` with `files` on its command line and waits until its window has faded in.
// Returns the main window, or nothing when it did not come.
std::optional<QString> startWithFiles(TarveloProcess &tarvelo, const QStringList &files,
                                      const QStringList &extraEnv = {});
// Adds the files through the file dialog that a click on the empty list of `window` opens;
// false when a step did not come.
bool addTracks(const QString &window, const QString &dir, const QString &quotedNames);

// Another program's window from which files are dragged, as from a file manager: the files
// `paths` (the file system's bytes, which need not be UTF-8) go through the X server's
// drag-and-drop protocol. It runs while this object lives, since a drop target may ask for
// the data after the drop.
class DragSource
{
public:
    explicit DragSource(const QList<QByteArray> &paths);
    ~DragSource();
    DragSource(const DragSource &) = delete;
    DragSource &operator=(const DragSource &) = delete;

    // Drags the files from the source's window onto the client-area point (x, y) of
    // `window` and drops them there. True when the target took the drop.
    bool dropOnto(const QString &window, int x, int y);

private:
    QProcess process_;
};

// The accessibility tree of the running program, one node a line (tests/support/atspi_tree.py).
QString accessibilityTree();
// How many message boxes titled "警告" (the program's warnings) are on screen.
int warningsShown();
// The play button's caption as the accessibility tree shows it ("播放", "暂停" or "继续"),
// empty when none of them is found.
QString playCaption();

// The fields of the first node of the accessibility tree with this role (and name, when
// given): depth, role, name, states, value. Empty when there is none.
QStringList treeNode(const QString &role, const QString &name = {});
// The volume scroll bar's position as the accessibility tree shows it; -1 when it is not
// there.
int barPosition();
// The mute box's caption and whether it shows as ticked, e.g. "放音 checked".
QString muteBoxShows();

// The player's MPRIS PlaybackStatus ("Playing", "Paused", "Stopped"), asked with dbus-send,
// which waits up to `timeoutMs` for the answer: the program answers from its GUI thread, so
// the answer also tells when that thread was free again. Empty without an answer.
QString playbackStatus(int timeoutMs = 5000);
// Calls a method of the MPRIS Player interface ("PlayPause", "Stop" ...) without waiting for
// its answer.
void callPlayer(const char *method);

// Reads the program's accessibility tree over and over, as a screen reader does, until it
// goes away.
class TreeReader
{
public:
    TreeReader();
    ~TreeReader();

private:
    std::unique_ptr<QProcess> loop_;
};

} // namespace tarvelo::testing
