/*
 * Turns the kHotkeys table into system-wide key grabs and routes their presses back to commands.
 * registerHotkeys converts each Hotkey into a KeyBinding, and HotkeyRegistry numbers the bindings
 * and asks the backend for all of them in one grab. The accepted ids go into
 * SharedState::hotkeyIds in table order, with 0 for each refusal. A press reaches deliver, which
 * sends a FeedbackEvent to the target label. runHotkey later maps that id back to its table row by
 * position, and warnFailedHotkeys reads the stored ids, so both depend on registerHotkeys having
 * run.
 */
#include "desktop/hotkeys.h"

#include "desktop/globalkeys.h"
#include "playback/transport.h"
#include "services/feedback.h"
#include "state/context.h"
#include "state/sharedstate.h"
#include "ui/dialogs.h"
#include "ui/feedbacklabel.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>

#include <algorithm>

namespace tarvelo::desktop {

// The keysyms are X11's (X11/keysymdef.h): XK_Pause, XK_Next, XK_Prior and XK_End.
const std::array<Hotkey, 4> kHotkeys { {
    { &playback::playPauseCommand, kModShift, kKeyPause, 0xff13, "SHIFT+Pause", u"Shift + Pause",
      "play-pause", u"播放/暂停", &ui::MainWindow::按钮_播放, &ui::MainWindow::托盘_暂停 },
    { &playback::nextCommand, kModShift, kKeyPageDown, 0xff56, "SHIFT+Page_Down",
      u"Shift + Page Down", "next-track", u"下一曲", &ui::MainWindow::按钮_下一曲,
      &ui::MainWindow::托盘_下一曲 },
    { &playback::previousCommand, kModShift, kKeyPageUp, 0xff55, "SHIFT+Page_Up",
      u"Shift + Page Up", "previous-track", u"上一曲", &ui::MainWindow::按钮_上一曲,
      &ui::MainWindow::托盘_上一曲 },
    { &playback::stopCommand, kModShift, kKeyEnd, 0xff57, "SHIFT+End", u"Shift + End", "stop",
      u"停止", &ui::MainWindow::按钮_停止, &ui::MainWindow::托盘_停止 },
} };
// registerHotkeys copies the ids into hotkeyIds and runHotkey indexes kHotkeys by the same
// position, so the two sizes must match.
static_assert(std::tuple_size_v<decltype(kHotkeys)> ==
              std::tuple_size_v<decltype(SharedState::hotkeyIds)>);

namespace {

// A tray item's caption with its hint: the menu draws what follows the tab as a second
// column.
QString hinted(const QString &caption, const QString &keys)
{
    // For example, hinted("Next", "Shift + End") gives "Next\t[Shift + End]".
    return caption + QLatin1Char('\t') + QLatin1Char('[') + keys + QLatin1Char(']');
}

} // namespace

HotkeyRegistry::HotkeyRegistry(GlobalKeys &keys)
    : keys_(keys)
{
    // The callback captures this, which is why the destructor clears it.
    keys_.pressed = [this](int id) { deliver(id); };
}

HotkeyRegistry::~HotkeyRegistry()
{
    // Cleared so that a later press from the backend cannot call into a destroyed registry.
    keys_.pressed = nullptr;
}

std::vector<int> HotkeyRegistry::registerHotkeys(QObject *target, std::vector<KeyBinding> bindings)
{
    target_ = target;
    for (KeyBinding &b : bindings) {
        // Ids keep counting across calls: a first call with four bindings uses 33001 to 33004, and
        // a second call starts at 33005.
        b.id = kFirstId + registrations_;
        ++registrations_;
        highestId_ = b.id;
    }
    const std::vector<bool> taken = keys_.grab(bindings);
    std::vector<int> ids;
    ids.reserve(bindings.size());
    for (std::size_t i = 0; i < bindings.size(); ++i)
        ids.push_back(i < taken.size() && taken[i] ? bindings[i].id : 0);
    return ids;
}

void HotkeyRegistry::deliver(int id)
{
    // Drops ids this registry never handed out, and presses that arrive after the target has been
    // destroyed, since QPointer then reads null.
    if (id < kFirstId || id > highestId_ || !target_)
        return;
    services::FeedbackEvent event(id);
    // sendEvent dispatches synchronously, so the target's handler runs before deliver returns.
    QCoreApplication::sendEvent(target_, &event);
}

void registerHotkeys(AppContext &ctx)
{
    auto &ids = ctx.state.hotkeyIds;
    // Zeroed first so that, without a facility, every entry reads as refused to warnFailedHotkeys
    // and runHotkey.
    ids.fill(0);
    if (!ctx.hotkeys)
        return;
    std::vector<KeyBinding> bindings;
    for (const Hotkey &h : kHotkeys) {
        bindings.push_back({ 0, h.modifiers, h.key, h.keysym, QString::fromLatin1(h.trigger),
                             QString::fromLatin1(h.name), QString::fromUtf16(h.description) });
    }
    const std::vector<int> taken =
        ctx.hotkeys->registerHotkeys(ctx.window.标签_反馈事件, std::move(bindings));
    // Writes one id per kHotkeys row, because registerHotkeys answers once per binding and four
    // bindings were built.
    std::copy(taken.begin(), taken.end(), ids.begin());
}

void attachHotkeyHints(AppContext &ctx)
{
    // The tips show while another program has the focus too, which is when hotkeys matter.
    ctx.window.setAttribute(Qt::WA_AlwaysShowToolTips);
    for (const Hotkey &h : kHotkeys) {
        const QString keys = QString::fromUtf16(h.hint);
        // Plain text: shown as it is, without accelerator marks and without wrapping.
        (ctx.window.*h.button)->setToolTip(keys);
        QAction *item = ctx.window.*h.trayItem;
        item->setText(hinted(item->text(), keys));
    }
}

bool runHotkey(AppContext &ctx, int id)
{
    const auto &ids = ctx.state.hotkeyIds;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Since the ids were stored in kHotkeys order, the matching position i selects the
        // command.
        if (ids[i] != 0 && ids[i] == id) {
            kHotkeys[i].command(ctx);
            return true;
        }
    }
    return false;
}

void warnFailedHotkeys(AppContext &ctx)
{
    const auto &ids = ctx.state.hotkeyIds;
    // When no id is 0, every grab was accepted and there is nothing to warn about.
    if (std::find(ids.begin(), ids.end(), 0) == ids.end())
        return;
    ctx.dialogs.warn(QStringLiteral("程序启动时有快捷键注册失败，一些快捷键将失效！"),
                     QStringLiteral("警告"));
}

QString playPauseHint()
{
    // With an empty caption this gives just the tab and the bracketed keys, "\t[Shift + Pause]".
    return hinted(QString(), QString::fromUtf16(kHotkeys[0].hint));
}

} // namespace tarvelo::desktop
