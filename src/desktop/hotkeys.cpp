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
    // For desktops that let the user choose the keys: a stable name and what the keys do.
    const char *name;
    const char16_t *description;
};

const HotkeyRow kRows[] = {
    { kKeyPause, &ui::MainWindow::按钮_播放, &ui::MainWindow::托盘_暂停, u"Shift + Pause",
      "play-pause", u"播放/暂停" },
    { kKeyPageDown, &ui::MainWindow::按钮_下一曲, &ui::MainWindow::托盘_下一曲,
      u"Shift + Page Down", "next-track", u"下一曲" },
    { kKeyPageUp, &ui::MainWindow::按钮_上一曲, &ui::MainWindow::托盘_上一曲, u"Shift + Page Up",
      "previous-track", u"上一曲" },
    { kKeyEnd, &ui::MainWindow::按钮_停止, &ui::MainWindow::托盘_停止, u"Shift + End", "stop",
      u"停止" },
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

std::vector<int> HotkeyRegistry::registerHotkeys(QObject *target, std::vector<KeyBinding> bindings)
{
    target_ = target;
    for (KeyBinding &b : bindings) {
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
    if (id < kFirstId || id > highestId_ || !target_)
        return;
    services::FeedbackEvent event(id);
    QCoreApplication::sendEvent(target_, &event);
}

void registerHotkeys(AppContext &ctx)
{
    auto &ids = ctx.state.hotkeyIds;
    ids.fill(0);
    if (!ctx.hotkeys)
        return;
    std::vector<KeyBinding> bindings;
    for (const HotkeyRow &row : kRows) {
        bindings.push_back({ 0, kModShift, row.key, QString::fromLatin1(row.name),
                             QString::fromUtf16(row.description) });
    }
    const std::vector<int> taken =
        ctx.hotkeys->registerHotkeys(ctx.window.标签_反馈事件, std::move(bindings));
    std::copy(taken.begin(), taken.end(), ids.begin());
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
