#pragma once

#include <QBasicTimer>
#include <QSlider>

namespace tarvelo::ui {

// The progress slider. Its position is the value last written by the program, kept even
// outside the slider's range (0 after a stop), while the thumb shows it clamped to 1..100.
// A scroll by the user replaces the stored value with the thumb's position.
//
// positionChangedByUser fires for every scroll action of the user: each line or page step
// or jump to either end, by key, wheel or click, each step of a drag, and the release of
// the thumb even when it did not move. A position written by the program raises nothing.
//
// Holding a mouse button on the channel pages the thumb toward the pointer, as a native
// trackbar does: the steps repeat while the button is down and stop once the thumb has
// reached the pointer or the end of the channel, so every position is stepped to once.
class ProgressSlider final : public QSlider
{
    Q_OBJECT

public:
    explicit ProgressSlider(QWidget *parent = nullptr);

    int position() const { return position_; }
    void setPosition(int value);

signals:
    void positionChangedByUser();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void takeThumbPosition();
    // Which way the pointer lies from the thumb in values: -1, 0 on the thumb, or 1.
    int sideOfPointer() const;
    // One page step in pagingDirection_; false, and no step, once the thumb has reached the
    // pointer or can go no further.
    bool pageTowardPointer();

    int position_ = 1;
    QBasicTimer paging_;
    QPoint pointer_;
    int pagingDirection_ = 0; // while a button is held on the channel: -1 or 1
};

} // namespace tarvelo::ui
