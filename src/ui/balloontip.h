#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace tarvelo::ui {

// A balloon-shaped tip of the program's own: a rounded box with one line of text and a tail
// whose point touches a given screen point. It closes by itself after its display time; a
// new message replaces one that is still shown. It never takes the focus.
//
// Outside its shape the balloon is see-through: translucent where the desktop composes
// windows, and cut to its shape by a window mask where it does not, since there the
// transparent pixels would paint black.
class BalloonTip final : public QWidget
{
public:
    static constexpr int kDisplayMs = 3000;

    // `composited` says, at each message, whether the desktop composes translucent windows;
    // without it they are taken to be composed, as on Wayland and the offscreen platform.
    explicit BalloonTip(QWidget *owner = nullptr, std::function<bool()> composited = {});

    void setCompositing(std::function<bool()> composited) { composited_ = std::move(composited); }

    // Shows `text` with the tail pointing at `tail` (screen coordinates). An empty text
    // shows nothing and takes down a balloon still shown.
    void showMessage(const QString &text, const QPoint &tail, int displayMs = kDisplayMs);

    QString text() const { return text_; }
    QPoint tail() const { return tail_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPainterPath outline() const;

    std::function<bool()> composited_;
    bool masked_ = false;
    QString text_;
    QPoint tail_;
    bool tailOnTop_ = true;
    int tailX_ = 0; // in widget coordinates
    QTimer closer_;
};

} // namespace tarvelo::ui
