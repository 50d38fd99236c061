#include "desktop/hotkeys.h"

#include "app/context.h"
#include "app/sharedstate.h"
#include "desktop/globalkeys.h"
#include "services/feedback.h"
#include "ui/dialogs.h"
#include "ui/feedbacklabel.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>

#include <algorithm>

namespace tarvelo::desktop {

namespace {

struct HotkeyRow
{
    int key;
    QPushButton *const ui::MainWindow::*button;
    QAction *const ui::MainWindow::*trayItem;
    const char16_t *keys;
};

const HotkeyRow kRows[] = {
    { kKeyPause, &ui::MainWindow::按钮_播放, &ui::MainWindow::托盘_暂停, u"Shift + Pause" },
    { kKeyPageDown, &ui::MainWindow::按钮_下一曲, &ui::MainWindow::托盘_下一曲,
      u"Shift + Page Down" },
    { kKeyPageUp, &ui::MainWindow::按钮_上一曲, &ui::MainWindow::托盘_上一曲, u"Shift + Page Up" },
    { kKeyEnd, &ui::MainWindow::按钮_停止, &ui::MainWindow::托盘_停止, u"Shift + End" },
};
static_assert(std::size(kRows) == std::tuple_size_v<decltype(SharedState::hotkeyIds)>);

// A tray item's caption with its hint: the menu draws what follows the tab as a second
// column.
QString hinted(const QString &caption, const QString &keys)
{
    return caption + QLatin1Char('\t') + QLatin1Char('[') + keys + QLatin1Char(']');
}

} // namespace

HotkeyRegistry::HotkeyRegistry(GlobalKeys &keys)
    : keys_(keys)
{
    keys_.pressed = [this](int id) { deliver(id); };
}

HotkeyRegistry::~HotkeyRegistry()
{
    keys_.pressed = nullptr;
}

int HotkeyRegistry::registerHotkey(QObject *target, int modifiers, int key)
{
    target_ = target;
    const int id = kFirstId + registrations_;
    ++registrations_;
    highestId_ = id;
    return keys_.grab(id, modifiers, key) ? id : 0;
}

void HotkeyRegistry::deliver(int id)
{
    if (id < kFirstId || id > highestId_ || !target_)
        return;
    services::FeedbackEvent event(id);
    QCoreApplication::sendEvent(target_, &event);
}

void registerHotkeys(AppContext &ctx)
{
    auto &ids = ctx.state.hotkeyIds;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        ids[k] = ctx.hotkeys ? ctx.hotkeys->registerHotkey(ctx.window.标签_反馈事件, kModShift,
                                                           kRows[k].key)
                             : 0;
    }
}

void attachHotkeyHints(AppContext &ctx)
{
    // The tips show while another program has the focus too, which is when hotkeys matter.
    ctx.window.setAttribute(Qt::WA_AlwaysShowToolTips);
    for (const HotkeyRow &row : kRows) {
        const QString keys = QString::fromUtf16(row.keys);
        // Plain text: shown as it is, without accelerator marks and without wrapping.
        (ctx.window.*row.button)->setToolTip(keys);
        QAction *item = ctx.window.*row.trayItem;
        item->setText(hinted(item->text(), keys));
    }
}

void warnFailedHotkeys(AppContext &ctx)
{
    const auto &ids = ctx.state.hotkeyIds;
    if (std::find(ids.begin(), ids.end(), 0) == ids.end())
        return;
    ctx.dialogs.warn(QStringLiteral("程序启动时有快捷键注册失败，一些快捷键将失效！"),
                     QStringLiteral("警告"));
}

QString playPauseHint()
{
    return hinted(QString(), QString::fromUtf16(kRows[0].keys));
}

} // namespace tarvelo::desktop
