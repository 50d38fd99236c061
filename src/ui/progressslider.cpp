#include "ui/progressslider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimerEvent>

namespace tarvelo::ui {

namespace {

// The delays of a held scroll button: a pause before the steps repeat, then their pace.
constexpr int kFirstRepeatMs = 500;
constexpr int kRepeatMs = 50;

} // namespace

ProgressSlider::ProgressSlider(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setRange(1, 100);
    setSingleStep(5);
    setPageStep(5);
    setTickPosition(QSlider::NoTicks);
    setValue(1);
    // actionTriggered comes after the action has moved the slider position but before the
    // value follows it, so the thumb's new place is already there to be read.
    connect(this, &QAbstractSlider::actionTriggered, this, [this] { takeThumbPosition(); });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] { takeThumbPosition(); });
}

void ProgressSlider::setPosition(int value)
{
    position_ = value;
    // A thumb the user holds stays under the pointer, so that its release seeks to where it
    // was let go; the stored position is what a stopped player would start from.
    if (isSliderDown())
        return;
    const QSignalBlocker quiet(this);
    setValue(qBound(minimum(), value, maximum()));
}

void ProgressSlider::takeThumbPosition()
{
    position_ = sliderPosition();
    emit positionChangedByUser();
}

void ProgressSlider::mousePressEvent(QMouseEvent *event)
{
    // Qt's own paging repeats to the end of the channel, past the pointer; the press on the
    // channel that pages is taken here instead. Presses on the thumb and the buttons that set
    // the position outright stay Qt's.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QPoint at = event->position().toPoint();
    const auto hit = style()->hitTestComplexControl(QStyle::CC_Slider, &option, at, this);
    const Qt::MouseButton button = event->button();
    const auto pages = Qt::MouseButtons(style()->styleHint(QStyle::SH_Slider_PageSetButtons));
    const auto jumps = Qt::MouseButtons(style()->styleHint(QStyle::SH_Slider_AbsoluteSetButtons));
    if (hit != QStyle::SC_SliderGroove || !(pages & button) || (jumps & button) ||
        event->buttons() != button || maximum() == minimum()) {
        QSlider::mousePressEvent(event);
        return;
    }
    event->accept();
    pointer_ = at;
    pagingDirection_ = sideOfPointer();
    if (pageTowardPointer())
        paging_.start(kFirstRepeatMs, this);
}

void ProgressSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (pagingDirection_ == 0) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    // The steps follow the pointer while the button is held, as far as it is on the channel.
    pointer_ = event->position().toPoint();
    event->accept();
}

void ProgressSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (pagingDirection_ == 0) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    paging_.stop();
    pagingDirection_ = 0;
    event->accept();
}

void ProgressSlider::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != paging_.timerId()) {
        QSlider::timerEvent(event);
        return;
    }
    if (pageTowardPointer())
        paging_.start(kRepeatMs, this);
    else
        paging_.stop();
}

int ProgressSlider::sideOfPointer() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect thumb =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    int side = 0;
    if (pointer_.x() < thumb.left())
        side = -1;
    else if (pointer_.x() > thumb.right())
        side = 1;
    return option.upsideDown ? -side : side;
}

bool ProgressSlider::pageTowardPointer()
{
    // A thumb narrower than a step may jump over the pointer: the steps end there too, and
    // never turn back.
    if (pagingDirection_ == 0 || sideOfPointer() != pagingDirection_)
        return false;
    const int from = sliderPosition();
    if (qBound(minimum(), from + pagingDirection_ * pageStep(), maximum()) == from)
        return false;
    triggerAction(pagingDirection_ > 0 ? SliderPageStepAdd : SliderPageStepSub);
    return true;
}

} // namespace tarvelo::ui
