/*
 * Shows a one-line text in a rounded box whose tail points at a given screen point, as a frameless
 * tool-tip window that never takes focus. showMessage sizes and places the window and records
 * where the tail sits. It then shows the window and restarts a single-shot timer that hides it.
 * outline() builds the box-and-tail shape from that recorded state, and both the window mask and
 * paintEvent use it, so it must run after the geometry is set. When the desktop does not compose
 * translucent windows, a mask cuts the window to that shape.
 */
#include "ui/balloontip.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <utility>

namespace tarvelo::ui {

namespace {
constexpr int kTailHeight = 14;
constexpr int kTailWidth = 16;
constexpr int kPadding = 10;
constexpr int kRadius = 7;
const QColor kFill(255, 255, 225);
const QColor kBorder(118, 118, 118);
} // namespace

// An empty composited callback leaves the balloon unmasked, as if the desktop composed it.
BalloonTip::BalloonTip(QWidget *owner, std::function<bool()> composited)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus)
    , composited_(std::move(composited))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    closer_.setSingleShot(true);
    connect(&closer_, &QTimer::timeout, this, &QWidget::hide);
}

void BalloonTip::showMessage(const QString &text, const QPoint &tail, int displayMs)
{
    if (text.isEmpty()) {
        // Nothing to show: a balloon still up would name something else.
        closer_.stop();
        hide();
        return;
    }
    text_ = text;
    tail_ = tail;

    const QFontMetrics fm(font());
    const int boxWidth = fm.horizontalAdvance(text_) + 2 * kPadding;
    const int boxHeight = fm.height() + 2 * kPadding;
    // Wide enough for the tail between the two corner arcs: at least 16 + 2 × 7 + 2 = 32 pixels.
    const int width = qMax(boxWidth, kTailWidth + 2 * kRadius + 2);
    const int height = boxHeight + kTailHeight;

    // Keep the box on the screen of the tail point; the tail itself always ends there.
    const QScreen *screen = QGuiApplication::screenAt(tail);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(tail, QSize(width, height));
    // With too little room above the point, say 30 pixels for a 50-pixel balloon, it hangs below
    // the point with its tail upward.
    tailOnTop_ = tail.y() - area.top() < height;
    int x = tail.x() - width / 2;
    // The upper bound never falls below the left edge, so a balloon wider than the screen starts
    // at the screen's left.
    x = qBound(area.left(), x, qMax(area.left(), area.right() + 1 - width));
    const int y = tailOnTop_ ? tail.y() : tail.y() - height;
    // The tail stays off the rounded corners: between 15 and width minus 15 pixels.
    tailX_ = qBound(kRadius + kTailWidth / 2, tail.x() - x, width - kRadius - kTailWidth / 2);

    setGeometry(x, y, width, height);
    masked_ = composited_ && !composited_();
    if (masked_) {
        // The mask covers exactly the pixels that the outline paints, border included.
        QBitmap shape(size());
        shape.fill(Qt::color0);
        QPainter p(&shape);
        p.setPen(Qt::color1);
        p.setBrush(Qt::color1);
        p.drawPath(outline());
        p.end();
        setMask(shape);
    } else {
        clearMask();
    }
    show();
    raise();
    update();
    closer_.start(displayMs);
}

QPainterPath BalloonTip::outline() const
{
    const QRectF box = tailOnTop_
                           ? QRectF(0.5, kTailHeight + 0.5, width() - 1, height() - kTailHeight - 1)
                           : QRectF(0.5, 0.5, width() - 1, height() - kTailHeight - 1);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    QPainterPath tailPath;
    const qreal tipY = tailOnTop_ ? 0.5 : height() - 0.5;
    // The base sits one pixel inside the box, so that the union joins the tail to it without a
    // seam.
    const qreal baseY = tailOnTop_ ? box.top() + 1 : box.bottom() - 1;
    tailPath.moveTo(tailX_ - kTailWidth / 2.0, baseY);
    tailPath.lineTo(tailX_, tipY);
    tailPath.lineTo(tailX_ + kTailWidth / 2.0, baseY);
    tailPath.closeSubpath();
    return path.united(tailPath);
}

void BalloonTip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (masked_) {
        // Shown uncomposed, every pixel inside the mask is opaque: the box's colour under its
        // edge rather than the half-transparent edge of a smoothed outline.
        p.fillRect(rect(), kFill);
    } else {
        p.setRenderHint(QPainter::Antialiasing);
    }
    p.setPen(kBorder);
    p.setBrush(kFill);
    p.drawPath(outline());
    p.setPen(Qt::black);
    const QRect textArea =
        tailOnTop_ ? rect().adjusted(kPadding, kTailHeight + kPadding, -kPadding, -kPadding)
                   : rect().adjusted(kPadding, kPadding, -kPadding, -kTailHeight - kPadding);
    p.drawText(textArea, Qt::AlignCenter | Qt::TextSingleLine, text_);
}

} // namespace tarvelo::ui
