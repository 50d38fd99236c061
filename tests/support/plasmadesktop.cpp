#include "plasmadesktop.h"

#include "iconsearch.h"
#include "systemdesktop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QVariantMap>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tarvelo::testing {
namespace {

// Plasma's default panel is 44 pixels high at a scale of 1.
constexpr int kPanelHeight = 44;
// The item's menu holds five entries and a separator: no tool tip or highlight that
// Plasma draws above the panel is as high.
constexpr int kMinMenuWidth = 100, kMinMenuHeight = 100;
// How far from the icon the menu may reach, up and to either side.
constexpr int kMenuReach = 320;

void fail(std::string *failure, const std::string &why)
{
    if (failure)
        *failure = why;
}

// Reads `size` bytes from `fd`, waiting at most `timeoutMs` for each part of them.
QByteArray readExactly(int fd, qsizetype size, int timeoutMs)
{
    QByteArray data(size, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < size) {
        pollfd p { fd, POLLIN, 0 };
        if (poll(&p, 1, timeoutMs) <= 0)
            break;
        const ssize_t n = read(fd, data.data() + got, static_cast<size_t>(size - got));
        if (n <= 0)
            break;
        got += n;
    }
    data.truncate(got);
    return data;
}

// Takes screenshots until two in a row are alike, so that no animation is under way.
QImage stillScreenshot(std::string &failure, int timeoutMs)
{
    QImage last = kwinScreenshot(&failure);
    QElapsedTimer timer;
    timer.start();
    while (!last.isNull() && timer.elapsed() < timeoutMs) {
        QImage next = kwinScreenshot(&failure);
        if (next == last)
            return next;
        last = std::move(next);
    }
    if (!last.isNull())
        failure = "the workspace never stopped changing";
    return {};
}

} // namespace

bool haveFakeInput()
{
    return std::strlen(TARVELO_FAKE_INPUT) > 0;
}

bool fakeInput(const QStringList &commands, std::string *failure)
{
    if (!haveFakeInput()) {
        fail(failure, "the fake-input client was not built");
        return false;
    }
    const CommandResult r = runCommand(QStringLiteral(TARVELO_FAKE_INPUT), commands);
    if (r.exitCode != 0)
        fail(failure, "fake-input " + commands.join(QLatin1Char(' ')).toStdString() + ": exit " +
                          std::to_string(r.exitCode) + ", " + r.err.toStdString());
    return r.exitCode == 0;
}

QImage kwinScreenshot(std::string *failure)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        fail(failure, std::string("pipe: ") + std::strerror(errno));
        return {};
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
        QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureWorkspace"));
    call << QVariantMap() << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
    close(fds[1]);
    // KWin answers with the image's layout first and then writes its pixels to the pipe.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    call = QDBusMessage();
    QImage image;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        fail(failure, "KWin took no screenshot: " + reply.errorMessage().toStdString());
    } else {
        const QVariantMap info = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
        const int width = info.value(QStringLiteral("width")).toInt();
        const int height = info.value(QStringLiteral("height")).toInt();
        const int stride = info.value(QStringLiteral("stride")).toInt();
        const auto format =
            static_cast<QImage::Format>(info.value(QStringLiteral("format")).toInt());
        const QByteArray pixels = readExactly(fds[0], qsizetype(stride) * height, 10000);
        if (width <= 0 || height <= 0 || stride < width * 4 || pixels.size() < stride * height) {
            fail(failure, "KWin's screenshot came incomplete: " + std::to_string(pixels.size()) +
                              " bytes for " + std::to_string(width) + "x" + std::to_string(height));
        } else {
            // The pixels stay in `pixels` only while it lives: copy them into the image's own.
            image = QImage(reinterpret_cast<const uchar *>(pixels.constData()), width, height,
                           stride, format)
                        .copy();
        }
    }
    close(fds[0]);
    return image;
}

QRect changedArea(const QImage &a, const QImage &b, const QRect &area)
{
    QRect changed;
    if (a.size() != b.size() || a.format() != b.format())
        return area;
    const QRect box = area & a.rect();
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = box.left(); x <= box.right(); ++x)
            if (rowA[x] != rowB[x])
                changed |= QRect(x, y, 1, 1);
    }
    return changed;
}

QRect panelArea(const QImage &screenshot)
{
    return QRect(0, screenshot.height() - kPanelHeight, screenshot.width(), kPanelHeight);
}

std::optional<QPoint> trayIconIn(const QImage &screenshot)
{
    const QList<QRect> icons = iconsIn(screenshot, panelArea(screenshot));
    if (icons.isEmpty())
        return std::nullopt;
    return icons.constLast().center();
}

bool clickOn(const QPoint &at, const QString &button, std::string *failure)
{
    return fakeInput({ QStringLiteral("move"), QString::number(at.x()), QString::number(at.y()),
                       QStringLiteral("click"), button },
                     failure);
}

std::optional<QPoint> clickTrayIcon(const QString &button, std::string &failure, QImage *before,
                                    int timeoutMs)
{
    // The pointer goes away from the panel first, to the empty workspace left of where
    // windows open, so that the workspace before the click shows no hover highlight or
    // tool tip that would go away with it.
    const QImage first = kwinScreenshot(&failure);
    if (first.isNull())
        return std::nullopt;
    if (!fakeInput({ QStringLiteral("move"), QString::number(first.width() / 8),
                     QString::number(first.height() / 2) },
                   &failure))
        return std::nullopt;
    // The icon is taken from a still workspace: Plasma's tray moves its entries when it
    // shows or hides one (its Media Player entry, while a player plays), and animates that.
    QImage still;
    std::optional<QPoint> icon;
    QElapsedTimer timer;
    timer.start();
    while (!icon && timer.elapsed() < timeoutMs) {
        still = stillScreenshot(failure, timeoutMs);
        if (still.isNull())
            return std::nullopt;
        icon = trayIconIn(still);
    }
    if (!icon) {
        failure = "the program's icon is not in Plasma's panel";
        return std::nullopt;
    }
    if (!clickOn(*icon, button, &failure))
        return std::nullopt;
    if (before)
        *before = still;
    return icon;
}

std::optional<QRect> openTrayMenu(std::string &failure, QPoint *clicked, int timeoutMs)
{
    QImage before;
    const auto icon = clickTrayIcon(QStringLiteral("right"), failure, &before, timeoutMs);
    if (!icon)
        return std::nullopt;
    if (clicked)
        *clicked = *icon;

    // The menu opens on the panel's edge, over the icon: only that part of the workspace is
    // watched, not the program's own balloon or windows elsewhere.
    const int panelTop = panelArea(before).top();
    const QRect above(icon->x() - kMenuReach, panelTop - kMenuReach, 2 * kMenuReach, kMenuReach);
    std::optional<QRect> menu;
    QImage last;
    QRect lastChange;
    failure = "no menu came";
    waitUntil(
        [&] {
            const QImage shot = kwinScreenshot(&failure);
            if (shot.isNull())
                return false;
            const QRect change = changedArea(before, shot, above);
            // Drawn, and no longer fading in: alike on two screenshots in a row, and so is
            // the panel, where the icon shrinks for a moment as it is pressed.
            if (change.width() >= kMinMenuWidth && change.height() >= kMinMenuHeight &&
                change == lastChange && changedArea(last, shot, change | panelArea(shot)).isEmpty())
                menu = change;
            if (!change.isEmpty())
                failure = "what changed is no menu: " + std::to_string(change.width()) + "x" +
                          std::to_string(change.height());
            last = shot;
            lastChange = change;
            return menu.has_value();
        },
        timeoutMs);
    // A menu is only the item's when the click met the icon: had the tray moved it as the
    // pointer came, the menu would be another's.
    const auto iconNow = menu ? trayIconIn(last) : std::nullopt;
    if (menu && (!iconNow || (*iconNow - *icon).manhattanLength() > 2)) {
        failure = "the icon moved as it was clicked";
        return std::nullopt;
    }
    return menu;
}

} // namespace tarvelo::testing
