// Removing and resetting tracks, the list box's keys and its popup menu, on real widgets
// (offscreen) with the player and the dialogs replaced by doubles.
#include "guiapp.h"
#include "playback/transport.h"
#include "playback/wiring.h"
#include "playlist/playlist.h"
#include "playlist/removetracks.h"
#include "playlist/wiring.h"
#include "services/feedback.h"
#include "ui/dialogs.h"
#include "ui/feedbacklabel.h"
#include "ui/playlistbox.h"
#include "ui/progressslider.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace tarvelo::playlist {
namespace {

using testing::ScriptedDialogs;

// The main window with every facility replaced by a test double, on a desktop without a
// tray host.
class EditingGui : public ::testing::Test, protected testing::GuiApp
{
protected:
    // trayHost is cleared in the constructor, so it is already false when SetUp and each test body
    // run.
    EditingGui() { trayHost = false; }

    void SetUp() override
    {
        mixer.SelectMixerLine(services::Mixer::kMasterOutputLine);
        state.currentIndex = 1;
        // The ids the hotkey facility would deliver. The command test below sends 33001 for
        // play/pause, 33002 for next, 33003 for previous and 33004 for stop.
        state.hotkeyIds = { 33001, 33002, 33003, 33004 };
        // Both are connected, so that keys, menu actions, hotkeys and ends of tracks reach the
        // playlist and transport commands under test.
        connectPlaylistInput(ctx);
        playback::connectTransport(ctx);
        // "Tarvelo" is also the tip expected once the last track is removed, so the fixture starts
        // from that text.
        tray.setTrayTip(QStringLiteral("Tarvelo"));
    }

    ui::PlaylistBox &box() { return *window.列表框; }
    QString caption() const { return window.按钮_播放->text(); }

    // The list rows as they would be drawn from the playlist now.
    QStringList rowsOfPlaylist() const
    {
        QStringList texts;
        for (qsizetype i = 0; i < state.playlist.size(); ++i)
            texts << rowText(static_cast<int>(i + 1), state.playlist.at(i));
        return texts;
    }
    QStringList rows()
    {
        QStringList texts;
        for (int r = 0; r < box().rowCount(); ++r)
            texts << box().rowText(r);
        return texts;
    }

    // `n` tracks /m/t1.mp3 …, track `current` loaded in the player in `playState` (1 playing,
    // -1 paused, 0 stopped) with the texts the commands would have shown, the slider
    // somewhere in the track, and row `selected` selected.
    void arrange(int n, int current, int playState, int selected)
    {
        // `current` is 1-based and must lie in 1..n, because player.path reads entry current - 1.
        // `selected` is a 0-based row.
        state.playlist.clear();
        for (int i = 1; i <= n; ++i)
            state.playlist << QStringLiteral("/m/t%1.mp3").arg(i);
        rebuildList(ctx);
        state.currentIndex = current;
        const QString name = QStringLiteral("t%1.mp3").arg(current);
        player.state = playState;
        player.path = state.playlist.at(current - 1);
        // The player double has a target only while playing or paused; a stopped player has none.
        player.target = playState == 0 ? nullptr : window.标签_反馈事件;
        switch (playState) {
        case 1:
            window.按钮_播放->setText(QStringLiteral("暂停"));
            tray.setTrayTip(QStringLiteral("播放中:") + name);
            break;
        case -1:
            window.按钮_播放->setText(QStringLiteral("继续"));
            tray.setTrayTip(QStringLiteral("暂停中:") + name);
            break;
        default:
            window.按钮_播放->setText(QStringLiteral("播放"));
            tray.setTrayTip(QStringLiteral("停止中:") + name);
            break;
        }
        // The slider is put away from 0 so tests can see whether a command resets it. The accepted
        // reset expects 0 while its add dialog is open.
        window.滑块条_播放进度->setPosition(40);
        box().setSelection(selected);
        // The logs are cleared last, so they hold only what the command under test does.
        player.log.clear();
        dialogs.calls.clear();
    }

    // The PlayFile calls the player got.
    QStringList plays() const { return player.log.filter(QStringLiteral("PlayFile")); }

    // A hotkey's id delivered to the feedback label, as the hotkey facility does.
    void hotkey(int id)
    {
        // sendEvent delivers the event synchronously, so the command has run before hotkey()
        // returns. Id 100 is used below as the end of a track.
        services::FeedbackEvent e(id);
        QCoreApplication::sendEvent(window.标签_反馈事件, &e);
    }

    // Shows the window, so that rows have places on the screen and mouse events find them.
    void showWindow()
    {
        // The window is shown at a fixed place, so the global positions of rows and menus are the
        // same every run.
        window.move(100, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The centre is in viewport coordinates, the widget that mouse events on rows are sent to.
    QPoint rowCentre(int row) { return box().visualRect(box().model()->index(row, 0)).center(); }
};

// --- Removing ------------------------------------------------------------------------------

struct RemoveCase
{
    const char *what;
    int tracks;
    // 1-based, like state.currentIndex.
    int current;
    int playState;
    // 0-based, like the selection.
    int row; // the selected row that is removed
    // afterwards
    int currentIndex;
    int playStateAfter;
    const char *caption;
    const char *tip;
    int selection;
    const char *play; // the PlayFile made, nullptr: none
};

// For example, removing row 2 (t3) while track 3 plays keeps currentIndex at 3, which now names
// t4, plays t4 from 0 and selects row 2. Removing a paused or stopped current track stops playback
// without playing anything. Removing the only track returns the tip to "Tarvelo" and opens the add
// dialog.
TEST_F(EditingGui, RemoveKeepsTheCurrentTrackAndPlaybackConsistent)
{
    const RemoveCase cases[] = {
        { "before the current one", 5, 3, 1, 1, 2, 1, "暂停", "播放中:t3.mp3", 1, nullptr },
        { "after the current one", 5, 3, 1, 3, 3, 1, "暂停", "播放中:t3.mp3", 3, nullptr },
        { "the first while the last plays", 5, 5, 1, 0, 4, 1, "暂停", "播放中:t5.mp3", 0, nullptr },
        { "the playing one", 5, 3, 1, 2, 3, 1, "暂停", "播放中:t4.mp3", 2,
          "PlayFile(/m/t4.mp3,0)" },
        { "the playing last one", 5, 5, 1, 4, 4, 1, "暂停", "播放中:t4.mp3", 3,
          "PlayFile(/m/t4.mp3,0)" },
        { "the paused one", 5, 3, -1, 2, 3, 0, "播放", "停止中:t4.mp3", 2, nullptr },
        { "the paused last one", 5, 5, -1, 4, 4, 0, "播放", "停止中:t4.mp3", 3, nullptr },
        { "the stopped one", 5, 3, 0, 2, 3, 0, "播放", "停止中:t4.mp3", 2, nullptr },
        { "the stopped last one", 5, 5, 0, 4, 4, 0, "播放", "停止中:t4.mp3", 3, nullptr },
        { "before the paused one", 5, 3, -1, 0, 2, -1, "继续", "暂停中:t3.mp3", 0, nullptr },
        { "one of two, the other plays", 2, 2, 1, 0, 1, 1, "暂停", "播放中:t2.mp3", 0, nullptr },
        { "the only track", 1, 1, 1, 0, 1, 0, "播放", "Tarvelo", -1, nullptr },
        { "the only track, stopped", 1, 1, 0, 0, 1, 0, "播放", "Tarvelo", -1, nullptr },
    };
    for (const RemoveCase &c : cases) {
        SCOPED_TRACE(c.what);
        arrange(c.tracks, c.current, c.playState, c.row);
        // The expected playlist is computed before the command, from the row that `arrange`
        // selected.
        QStringList expected = state.playlist;
        expected.removeAt(c.row);

        // Triggered as the popup menu item would trigger it, through the connected action.
        window.移除列表->trigger();

        EXPECT_EQ(state.playlist, expected);
        EXPECT_EQ(rows(), rowsOfPlaylist()) << "the list shows the playlist";
        EXPECT_EQ(state.currentIndex, c.currentIndex);
        EXPECT_EQ(player.state, c.playStateAfter);
        EXPECT_EQ(caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(tray.tip(), QString::fromUtf8(c.tip));
        EXPECT_EQ(box().selection(), c.selection);
        // At most one PlayFile is made, and only when the removed track was playing.
        EXPECT_EQ(plays(), c.play ? QStringList { QString::fromUtf8(c.play) } : QStringList {});
        // The add dialog opens exactly when the playlist became empty.
        EXPECT_EQ(dialogs.callsOf(ScriptedDialogs::Kind::ChooseFiles).size(),
                  expected.isEmpty() ? 1 : 0);
    }
}

TEST_F(EditingGui, RemovingTheOnlyTrackStopsThenAsksForFilesThenRebuilds)
{
    arrange(1, 1, 1, 0);
    QStringList seenInDialog;
    // Runs while the scripted dialog is open, so the snapshot shows the state between the stop and
    // the rebuild.
    dialogs.whileOpen = [&](const ScriptedDialogs::Call &) {
        // Stopped before the dialog; the list still shows the removed row until the rebuild.
        seenInDialog << player.log.join(QLatin1Char(' ')) << rows().join(QLatin1Char(' '))
                     << caption() << tray.tip();
    };
    dialogs.fileChoices.push_back({ QStringLiteral("/n/a.mp3"), QStringLiteral("/n/b.mp3") });

    // The key goes to the focused list box, exercising the keyboard path rather than the menu
    // action.
    box().setFocus();
    QTest::keyClick(&box(), Qt::Key_Delete);

    EXPECT_EQ(seenInDialog,
              QStringList({ QStringLiteral("StopPlayback"), QStringLiteral("1:   t1.mp3"),
                            QStringLiteral("播放"), QStringLiteral("Tarvelo") }));
    EXPECT_EQ(state.playlist,
              QStringList({ QStringLiteral("/n/a.mp3"), QStringLiteral("/n/b.mp3") }));
    EXPECT_EQ(rows(), QStringList({ QStringLiteral("1:   a.mp3"), QStringLiteral("2:   b.mp3") }));
    // The add dialog only appends and rebuilds; nothing writes a selection, so it stays -1.
    EXPECT_EQ(box().selection(), -1) << "no selection is written";
    EXPECT_EQ(state.currentIndex, 1);
    EXPECT_TRUE(plays().isEmpty()) << "what the dialog adds is not played";
}

// While the add dialog of a playlist that has just been emptied waits, the list still shows
// the removed row. Hotkeys and ends of tracks that come meanwhile play nothing, read no
// path, and keep the current track at 1.
TEST_F(EditingGui, CommandsWhileTheEmptiedListStillShowsItsRowPlayNothing)
{
    const struct
    {
        const char *what;
        std::function<void()> run;
    } commands[] = {
        { "play/pause hotkey", [this] { hotkey(33001); } },
        { "next hotkey", [this] { hotkey(33002); } },
        { "previous hotkey", [this] { hotkey(33003); } },
        { "stop hotkey", [this] { hotkey(33004); } },
        { "end of a track",
          [this] {
              // Id 100 is delivered as the end of a track, the same way hotkey() delivers ids.
              services::FeedbackEvent e(100);
              QCoreApplication::sendEvent(window.标签_反馈事件, &e);
          } },
        { "play selected", [this] { playback::playSelectedCommand(ctx); } },
        { "previous in random mode",
          [this] {
              // Random mode is switched on only around the call and off again, so the next
              // iteration arranges without it.
              window.随机播放->setChecked(true);
              playback::previousCommand(ctx);
              window.随机播放->setChecked(false);
          } },
    };
    for (const auto &command : commands) {
        SCOPED_TRACE(command.what);
        arrange(1, 1, 1, 0);
        int indexInDialog = 0;
        int rowsInDialog = 0;
        // Each command runs inside the add dialog opened by removing the only track.
        dialogs.whileOpen = [&](const ScriptedDialogs::Call &call) {
            // Only the first file dialog runs the command. rowsInDialog is non-zero after that, so
            // a command that opened another dialog could not run again.
            if (call.kind != ScriptedDialogs::Kind::ChooseFiles || rowsInDialog != 0)
                return;
            rowsInDialog = box().rowCount();
            command.run();
            indexInDialog = state.currentIndex;
        };
        removeTrackCommand(ctx);

        // The emptied list still shows its one row when the command comes, which is the case under
        // test.
        EXPECT_EQ(rowsInDialog, 1) << "the removed row was still shown";
        EXPECT_EQ(indexInDialog, 1);
        EXPECT_EQ(state.currentIndex, 1);
        EXPECT_TRUE(plays().isEmpty()) << player.log.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(player.state, 0);
        EXPECT_EQ(dialogs.callsOf(ScriptedDialogs::Kind::ChooseFiles).size(), 1)
            << "no second add dialog";
        EXPECT_EQ(box().rowCount(), 0);
        // The callback captures this iteration's locals by reference. It is cleared before they go
        // out of scope, so no later dialog can call it.
        dialogs.whileOpen = nullptr;
    }
}

// --- Resetting -----------------------------------------------------------------------------

TEST_F(EditingGui, DeclinedResetChangesNothing)
{
    arrange(5, 3, 1, 1);
    // The slider is moved to 57 so the test can show that a declined reset leaves it exactly
    // there.
    window.滑块条_播放进度->setPosition(57);
    const QStringList playlistBefore = state.playlist;
    const QStringList rowsBefore = rows();

    window.重置列表->trigger(); // nothing queued: the question is answered Cancel

    // Only the question is asked; without an OK no add dialog follows.
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].kind, ScriptedDialogs::Kind::AskOkCancel);
    EXPECT_EQ(dialogs.calls[0].title, QStringLiteral("确认重置播放列表"));
    EXPECT_EQ(dialogs.calls[0].text,
              QStringLiteral("真的要重置播放列表吗?\r\n这将清空现有播放列表!"));
    EXPECT_EQ(state.playlist, playlistBefore);
    EXPECT_EQ(rows(), rowsBefore);
    EXPECT_EQ(box().selection(), 1);
    EXPECT_EQ(state.currentIndex, 3);
    EXPECT_TRUE(player.log.isEmpty());
    EXPECT_EQ(player.state, 1);
    EXPECT_EQ(caption(), QStringLiteral("暂停"));
    EXPECT_EQ(tray.tip(), QStringLiteral("播放中:t3.mp3"));
    EXPECT_EQ(window.滑块条_播放进度->position(), 57);
}

TEST_F(EditingGui, AcceptedResetEmptiesEverythingBeforeTheAddDialog)
{
    arrange(5, 3, -1, 4);
    // OK is queued for the question; the file dialog then gets the queued path.
    dialogs.okAnswers.push_back(true);
    QStringList seenInDialog;
    dialogs.whileOpen = [&](const ScriptedDialogs::Call &call) {
        if (call.kind != ScriptedDialogs::Kind::ChooseFiles)
            return;
        // The snapshot is taken in the add dialog: the player is stopped, there are no rows or
        // entries, the current track is 1, the caption reads "播放", the slider is at 0, and the tip
        // is unchanged.
        seenInDialog << player.log.join(QLatin1Char(' ')) << QString::number(box().rowCount())
                     << QString::number(state.playlist.size())
                     << QString::number(state.currentIndex) << caption()
                     << QString::number(window.滑块条_播放进度->position()) << tray.tip();
    };
    dialogs.fileChoices.push_back({ QStringLiteral("/n/a.mp3") });

    window.重置列表->trigger();

    ASSERT_EQ(dialogs.calls.size(), 2);
    EXPECT_EQ(dialogs.calls[0].kind, ScriptedDialogs::Kind::AskOkCancel);
    EXPECT_EQ(dialogs.calls[1].kind, ScriptedDialogs::Kind::ChooseFiles);
    // The tray tip is left as it was.
    EXPECT_EQ(seenInDialog,
              QStringList({ QStringLiteral("StopPlayback"), QStringLiteral("0"),
                            QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("播放"),
                            QStringLiteral("0"), QStringLiteral("暂停中:t3.mp3") }));
    // The added file is appended to the emptied list and shown, but not played.
    EXPECT_EQ(state.playlist, QStringList({ QStringLiteral("/n/a.mp3") }));
    EXPECT_EQ(rows(), QStringList({ QStringLiteral("1:   a.mp3") }));
    EXPECT_EQ(state.currentIndex, 1);
    EXPECT_EQ(player.state, 0);
    EXPECT_TRUE(plays().isEmpty());
}

// An already empty list is not questioned; the add dialog opens directly.
TEST_F(EditingGui, ResettingAnEmptyListAsksNothingAndOpensTheAddDialog)
{
    state.playlist.clear();
    rebuildList(ctx);
    window.重置列表->trigger();
    ASSERT_EQ(dialogs.calls.size(), 1);
    EXPECT_EQ(dialogs.calls[0].kind, ScriptedDialogs::Kind::ChooseFiles);
}

// The desktop's order of dialog buttons, as GNOME, XFCE, Cinnamon and MATE give it to Qt:
// Cancel before OK.
class CancelFirstStyle : public QProxyStyle
{
public:
    // Only the dialog button layout hint is changed; every other hint goes to the base style.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        if (hint == SH_DialogButtonLayout)
            return QDialogButtonBox::GnomeLayout;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// The question on the real message box: the question icon, OK and Cancel, no owner, blocking
// the whole program. Escape, Cancel and the close button keep the playlist; OK and Enter empty
// it (and the add dialog that follows is cancelled), whichever order the desktop gives the
// buttons.
TEST_F(EditingGui, ResetQuestionOnTheSystemMessageBox)
{
    // Escape, Cancel and Close must keep the playlist; OK and Enter must empty it.
    enum class Answer { Escape, Cancel, Close, Ok, Enter };
    const struct
    {
        const char *what;
        Answer answer;
        bool emptied;
    } cases[] = {
        { "Escape", Answer::Escape, false },      { "Cancel", Answer::Cancel, false },
        { "close button", Answer::Close, false }, { "OK", Answer::Ok, true },
        { "Enter", Answer::Enter, true },
    };
    // The real message box and file dialog replace the scripted ones, with the same doubles for
    // everything else.
    ui::SystemDialogs systemDialogs;
    AppContext real { state, window, player, mixer, clock, systemDialogs, tray, shell, random };
    // The style name is saved so the application's style can be restored once the button order has
    // been tried both ways.
    const QString ownStyle = QApplication::style()->name();
    for (const bool cancelFirst : { false, true }) {
        // QApplication takes ownership of the new style.
        if (cancelFirst)
            QApplication::setStyle(new CancelFirstStyle);
        for (const auto &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << (cancelFirst ? ", Cancel first" : ""));
            arrange(3, 1, 0, 0);
            QString seen;
            // resetPlaylistCommand blocks in the message box's own event loop, so a timer polling
            // every 20 ms finds the active modal widget and answers it from inside that loop.
            QTimer answering;
            QObject::connect(&answering, &QTimer::timeout, [&] {
                QWidget *modal = QApplication::activeModalWidget();
                // The add dialog that follows an emptying answer is rejected, so the playlist
                // stays empty and the 3-row case stays at 3.
                if (auto *file = qobject_cast<QFileDialog *>(modal)) {
                    file->reject();
                    return;
                }
                auto *box = qobject_cast<QMessageBox *>(modal);
                // A non-empty `seen` means the question has been answered; later ticks leave any
                // further box alone.
                if (!box || !seen.isEmpty())
                    return;
                // The title and text, then 1 or 0 each for the question icon, having no parent,
                // and application-wide modality.
                seen = QStringLiteral("%1|%2|%3|%4|%5")
                           .arg(box->windowTitle(), box->text())
                           .arg(box->icon() == QMessageBox::Question ? 1 : 0)
                           .arg(box->parentWidget() == nullptr ? 1 : 0)
                           .arg(box->windowModality() == Qt::ApplicationModal ? 1 : 0);
                EXPECT_EQ(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
                // Keys go where the keyboard would send them: to the box's focus.
                QWidget *keys = box->focusWidget() ? box->focusWidget() : box;
                switch (c.answer) {
                case Answer::Escape:
                    QTest::keyClick(keys, Qt::Key_Escape);
                    break;
                case Answer::Cancel:
                    box->button(QMessageBox::Cancel)->click();
                    break;
                case Answer::Close:
                    box->close();
                    break;
                case Answer::Ok:
                    box->button(QMessageBox::Ok)->click();
                    break;
                case Answer::Enter:
                    QTest::keyClick(keys, Qt::Key_Return);
                    break;
                }
            });
            answering.start(20);

            resetPlaylistCommand(real);

            EXPECT_EQ(seen, QStringLiteral("确认重置播放列表|真的要重置播放列表吗?\r\n"
                                           "这将清空现有播放列表!|1|1|1"));
            EXPECT_EQ(state.playlist.isEmpty(), c.emptied);
            // The rows follow the playlist: 0 when emptied, the 3 arranged rows when kept.
            EXPECT_EQ(box().rowCount(), c.emptied ? 0 : 3);
        }
    }
    QApplication::setStyle(ownStyle);
}

// --- The list box's input ------------------------------------------------------------------

TEST_F(EditingGui, KeysActOnlyOnASelectedRow)
{
    // With no row selected, no key acts, whatever the modifier and whether or not the list is
    // empty. Space, which otherwise plays and pauses, also needs a selected row.
    const Qt::Key keys[] = { Qt::Key_Delete, Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter };
    const Qt::KeyboardModifiers modifiers[] = { Qt::NoModifier, Qt::ShiftModifier,
                                                Qt::ControlModifier, Qt::AltModifier };
    for (const int tracks : { 0, 3 }) {
        for (const Qt::Key key : keys) {
            for (const Qt::KeyboardModifiers m : modifiers) {
                SCOPED_TRACE(::testing::Message()
                             << tracks << " tracks, key " << key << ", " << m.toInt());
                state.playlist.clear();
                for (int i = 1; i <= tracks; ++i)
                    state.playlist << QStringLiteral("/m/t%1.mp3").arg(i);
                rebuildList(ctx);
                box().setSelection(-1);
                player.log.clear();
                dialogs.calls.clear();

                QTest::keyClick(&box(), key, m);

                EXPECT_EQ(state.playlist.size(), tracks);
                EXPECT_TRUE(player.log.isEmpty());
                EXPECT_TRUE(dialogs.calls.isEmpty());
                // The key must not create a selection either; otherwise a later key could act on
                // the row it selected.
                EXPECT_EQ(box().selection(), -1);
            }
        }
    }
}

TEST_F(EditingGui, KeysReachTheirCommandsWhateverTheModifiers)
{
    const Qt::KeyboardModifiers modifiers[] = { Qt::NoModifier, Qt::ShiftModifier,
                                                Qt::ControlModifier, Qt::AltModifier,
                                                Qt::ControlModifier | Qt::ShiftModifier };
    for (const Qt::KeyboardModifiers m : modifiers) {
        SCOPED_TRACE(m.toInt());

        // Delete removes the selected row's track.
        arrange(3, 1, 0, 1);
        // Row 1 (t2) is selected, so t1 and t3 remain for each modifier.
        QTest::keyClick(&box(), Qt::Key_Delete, m);
        EXPECT_EQ(state.playlist,
                  QStringList({ QStringLiteral("/m/t1.mp3"), QStringLiteral("/m/t3.mp3") }));

        // Enter, either of them, plays the selected row.
        for (const Qt::Key enter : { Qt::Key_Return, Qt::Key_Enter }) {
            // Row 2 is selected, so Enter plays t3 from 0 and makes it current track 3.
            arrange(3, 1, 0, 2);
            QTest::keyClick(&box(), enter, m);
            EXPECT_EQ(plays(), QStringList({ QStringLiteral("PlayFile(/m/t3.mp3,0)") }));
            EXPECT_EQ(state.currentIndex, 3);
        }

        // Space plays and pauses the current track. The item view would take Ctrl+Space to
        // deselect the row first; it reaches the command instead, and the current track's
        // row stays selected.
        arrange(3, 2, 1, 1);
        QTest::keyClick(&box(), Qt::Key_Space, m);
        // The first Space pauses the playing track 2, and the second resumes it. Row 1 stays
        // selected throughout, even with Ctrl held.
        EXPECT_EQ(player.state, -1) << "paused";
        EXPECT_EQ(caption(), QStringLiteral("继续"));
        EXPECT_EQ(box().selection(), 1);
        QTest::keyClick(&box(), Qt::Key_Space, m);
        EXPECT_EQ(player.state, 1) << "resumed";
        EXPECT_EQ(box().selection(), 1);
    }
}

TEST_F(EditingGui, RightButtonKeepsTheSelectionAndOpensTheMenuOffThePointer)
{
    showWindow();
    arrange(5, 1, 0, 0);
    QWidget *rowsArea = box().viewport();
    const QPoint onRow3 = rowCentre(2);
    QMenu *menu = window.菜单_列表右键;

    // The right press must neither select row 3 nor open the menu; only the release opens it.
    QTest::mousePress(rowsArea, Qt::RightButton, {}, onRow3);
    EXPECT_EQ(box().selection(), 0) << "a right press selects nothing";
    EXPECT_FALSE(menu->isVisible()) << "the menu waits for the release";
    QTest::mouseRelease(rowsArea, Qt::RightButton, {}, onRow3);
    EXPECT_EQ(box().selection(), 0);
    ASSERT_TRUE(menu->isVisible());
    // The menu's top-left corner sits 3 pixels right of and below the release point, in global
    // coordinates.
    EXPECT_EQ(menu->geometry().topLeft(), rowsArea->mapToGlobal(onRow3) + QPoint(3, 3));
    menu->hide();

    // A left press selects, as a control for the check above.
    QTest::mouseClick(rowsArea, Qt::LeftButton, {}, onRow3);
    EXPECT_EQ(box().selection(), 2);
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(EditingGui, MenuItemsAnswerEitherButton)
{
    showWindow();
    QMenu *menu = window.菜单_列表右键;
    // The menu pops up at a fixed place inside the window. The pointer moves onto the item before
    // the click, as a real pointer would.
    const auto choose = [&](QAction *item, Qt::MouseButton button) {
        menu->popup(window.mapToGlobal(QPoint(20, 80)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QPoint at = menu->actionGeometry(item).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, button, {}, at);
        EXPECT_FALSE(menu->isVisible());
    };

    for (const Qt::MouseButton button : { Qt::LeftButton, Qt::RightButton }) {
        SCOPED_TRACE(button);
        arrange(3, 1, 0, 1);
        // Row 1 is selected, so removing leaves two of the three tracks.
        choose(window.移除列表, button);
        EXPECT_EQ(state.playlist.size(), 2);

        // The mode items tick and untick; the menu shows the mode.
        choose(window.随机播放, button);
        EXPECT_TRUE(window.随机播放->isChecked());
        // Ticking single loop unticks random, so at most one mode is on, and a second choice
        // unticks it again.
        choose(window.单曲循环, button);
        EXPECT_TRUE(window.单曲循环->isChecked());
        EXPECT_FALSE(window.随机播放->isChecked());
        choose(window.单曲循环, button);
        EXPECT_FALSE(window.单曲循环->isChecked());

        choose(window.添加列表, button);
        // The count is 1 in each iteration because arrange clears the recorded calls.
        EXPECT_EQ(dialogs.callsOf(ScriptedDialogs::Kind::ChooseFiles).size(), 1);
        // Only the question is counted. No OK is queued, so it is answered Cancel and the playlist
        // is kept.
        choose(window.重置列表, button);
        EXPECT_EQ(dialogs.callsOf(ScriptedDialogs::Kind::AskOkCancel).size(), 1);
    }
}

TEST_F(EditingGui, DoubleClickPlaysTheRow)
{
    showWindow();
    arrange(4, 1, 0, 0);
    // Row 2 is double-clicked: t3 plays from 0, becomes current track 3, and its row becomes the
    // selection.
    QTest::mouseDClick(box().viewport(), Qt::LeftButton, {}, rowCentre(2));
    EXPECT_EQ(plays(), QStringList({ QStringLiteral("PlayFile(/m/t3.mp3,0)") }));
    EXPECT_EQ(state.currentIndex, 3);
    EXPECT_EQ(box().selection(), 2);
}

} // namespace
} // namespace tarvelo::playlist
