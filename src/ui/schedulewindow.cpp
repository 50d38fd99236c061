#include "ui/schedulewindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace tarvelo::ui {

namespace {

const QColor kRed(255, 0, 0);
const QColor kClockGrey(192, 192, 192);

QFont simSun(int pixelSize)
{
    QFont f;
    f.setFamilies({ QStringLiteral("宋体"), QStringLiteral("SimSun") });
    f.setBold(true);
    f.setPixelSize(pixelSize);
    return f;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &place)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(place);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

QLineEdit *makeClockBox(QWidget *parent, const QString &name, const QString &spoken, int x)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setAccessibleName(spoken);
    box->setGeometry(x, 1, 25, 20);
    box->setMaxLength(2);
    box->setReadOnly(true);
    box->setEnabled(false);
    box->setAlignment(Qt::AlignCenter);
    box->setFont(simSun(20));
    box->setTextMargins(0, 0, 0, 0);
    QPalette p = box->palette();
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        p.setColor(group, QPalette::Text, kClockGrey);
        p.setColor(group, QPalette::Base, p.color(QPalette::Active, QPalette::Button));
    }
    box->setPalette(p);
    return box;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption, int x)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(x, 0, 80, 30);
    b->setFont(simSun(14));
    // Reached with Tab, so that the schedule can be started without a mouse, while a click
    // leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// The names of the six boxes of a row, in the order they stand from left to right, what a
// screen reader says of each after the period's number, and where they stand in the
// window's fixed order of the 30 boxes.
struct Column
{
    const char16_t *stem;
    const char16_t *spoken;
    int x;
    int firstIndex;
};
constexpr Column kColumns[] = {
    { u"编辑框_从时", u"开始 时", 33, 0 },   { u"编辑框_从分", u"开始 分", 79, 5 },
    { u"编辑框_从秒", u"开始 秒", 122, 10 }, { u"编辑框_到时", u"结束 时", 231, 15 },
    { u"编辑框_到分", u"结束 分", 277, 20 }, { u"编辑框_到秒", u"结束 秒", 323, 25 },
};
constexpr int kRowY[] = { 14, 49, 84, 119, 156 };
struct RowLabel
{
    const char16_t *text;
    int x;
};
constexpr RowLabel kRowLabels[] = {
    { u"从:", 10 },  { u"时", 56 },  { u"分", 102 }, { u"秒", 149 },
    { u"到:", 208 }, { u"时", 254 }, { u"分", 300 }, { u"秒", 350 },
};

std::array<PeriodBox *, ScheduleWindow::kFields> makePeriodRows(QGroupBox *group)
{
    std::array<PeriodBox *, ScheduleWindow::kFields> boxes {};
    int labelNumber = 4;
    for (int row = 0; row < ScheduleWindow::kPeriods; ++row) {
        const int y = kRowY[row];
        for (const RowLabel &l : kRowLabels) {
            QLabel *label = makeLabel(group, QStringLiteral("标签%1").arg(labelNumber++),
                                      QString::fromUtf16(l.text), QRect(l.x, y, 20, 20));
            setTextColour(label, Qt::black);
        }
        for (const Column &c : kColumns) {
            auto *box = new PeriodBox(group);
            const QString name = QString::fromUtf16(c.stem) + QString::number(row + 1);
            box->setObjectName(name);
            box->setAccessibleName(
                QStringLiteral("时段%1 %2").arg(row + 1).arg(QString::fromUtf16(c.spoken)));
            box->setGeometry(c.x, y, 20, 20);
            boxes[static_cast<std::size_t>(c.firstIndex + row)] = box;
        }
    }
    // Tab goes through the boxes row by row, as they are laid out.
    QWidget *previous = nullptr;
    for (int row = 0; row < ScheduleWindow::kPeriods; ++row) {
        for (const Column &c : kColumns) {
            QWidget *box = boxes[static_cast<std::size_t>(c.firstIndex + row)];
            if (previous)
                QWidget::setTabOrder(previous, box);
            previous = box;
        }
    }
    return boxes;
}

QGroupBox *makeGroup(QWidget *parent)
{
    auto *g = new QGroupBox(QStringLiteral("计划播放时段"), parent);
    g->setObjectName(QStringLiteral("分组框2"));
    g->setGeometry(1, 32, 372, 180);
    g->setAlignment(Qt::AlignHCenter);
    setTextColour(g, kRed);
    return g;
}

} // namespace

PeriodBox::PeriodBox(QWidget *parent)
    : QLineEdit(parent)
{
    setMaxLength(2);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFrame(true);
    setTextMargins(0, 0, 0, 0);
    QPalette p = palette();
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    setPalette(p);
    setFocusPolicy(Qt::StrongFocus);
}

bool PeriodBox::typingAccepted(const QString &text)
{
    for (const QChar c : text)
        if (!(c >= u'0' && c <= u'9') && c != u'-')
            return false;
    return true;
}

void PeriodBox::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // A key that types a printable character is dropped unless it is a digit or "-"; keys
    // without text or with a control character (Backspace, Ctrl+V, Ctrl+A) go through.
    const bool printable = !text.isEmpty() && text.at(0).isPrint();
    if (printable && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
        !typingAccepted(text)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void PeriodBox::inputMethodEvent(QInputMethodEvent *event)
{
    // What an input method commits is typing too.
    if (!typingAccepted(event->commitString())) {
        QString kept;
        for (const QChar c : event->commitString())
            if (typingAccepted(QString(c)))
                kept += c;
        QInputMethodEvent filtered(event->preeditString(), event->attributes());
        filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
        QLineEdit::inputMethodEvent(&filtered);
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

ScheduleWindow::ScheduleWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , 标签44(makeLabel(this, QStringLiteral("标签44"), QStringLiteral("现在时间:"),
                       QRect(1, 3, 56, 20)))
    , 编辑框_时(makeClockBox(this, QStringLiteral("编辑框_时"), QStringLiteral("现在时间 时"), 61))
    , 标签45(makeLabel(this, QStringLiteral("标签45"), QStringLiteral("时"), QRect(91, 3, 12, 20)))
    , 编辑框_分(makeClockBox(this, QStringLiteral("编辑框_分"), QStringLiteral("现在时间 分"), 108))
    , 标签46(makeLabel(this, QStringLiteral("标签46"), QStringLiteral("分"), QRect(138, 3, 12, 20)))
    , 编辑框_秒(makeClockBox(this, QStringLiteral("编辑框_秒"), QStringLiteral("现在时间 秒"), 155))
    , 标签47(makeLabel(this, QStringLiteral("标签47"), QStringLiteral("秒"), QRect(188, 3, 12, 20)))
    , 选择框_开始计划(
          makeButton(this, QStringLiteral("选择框_开始计划"), QStringLiteral("开始计划"), 207))
    , 按钮_清空时段(
          makeButton(this, QStringLiteral("按钮_清空时段"), QStringLiteral("清空时段"), 294))
    , 分组框2(makeGroup(this))
    , 时钟_现行时间(new QTimer(this))
    , periodBoxes(makePeriodRows(分组框2))
{
    setObjectName(QStringLiteral("计划窗口"));
    // The panel shows no title, but a screen reader announces it as a window by this name.
    static const bool windowRole = [] {
        QAccessible::installFactory([](const QString &, QObject *object) -> QAccessibleInterface * {
            if (auto *window = qobject_cast<ScheduleWindow *>(object))
                return new QAccessibleWidget(window, QAccessible::Window);
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(windowRole);
    setAccessibleName(QStringLiteral("定时计划"));
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_QuitOnClose, false);

    标签44->setFont(simSun(12));
    setTextColour(标签44, kRed);

    // A check box drawn as a push button: it stays pressed in while checked, and a click
    // changes the check before the clicked signal.
    选择框_开始计划->setCheckable(true);

    // Tab goes on from the last period box to the two buttons, then round to the first box.
    setTabOrder(periodBoxes.back(), 选择框_开始计划);
    setTabOrder(选择框_开始计划, 按钮_清空时段);

    时钟_现行时间->setObjectName(QStringLiteral("时钟_现行时间"));
    时钟_现行时间->setInterval(1000);
}

ScheduleWindow::~ScheduleWindow() = default;

void ScheduleWindow::centreOnPrimaryScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
}

bool ScheduleWindow::event(QEvent *e)
{
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate && handlers.activated)
        handlers.activated();
    else if (e->type() == QEvent::WindowDeactivate && handlers.deactivated)
        handlers.deactivated();
    return handled;
}

void ScheduleWindow::closeEvent(QCloseEvent *e)
{
    // The window has no close button, and a close request from the window manager
    // (Alt+F4) is refused too: the window lives, shown or hidden, as long as the program.
    e->ignore();
}

} // namespace tarvelo::ui
