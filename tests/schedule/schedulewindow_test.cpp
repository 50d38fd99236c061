// The schedule window on Qt's offscreen platform: its controls, the period boxes' typing,
// the start/cancel box, clearing, the clock, and the fades on activation.
#include "guiapp.h"
#include "schedule/windowcommands.h"
#include "schedule/wiring.h"
#include "ui/playlistbox.h"
#include "ui/schedulewindow.h"
#include "ui/windowfade.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace tarvelo::testing {
namespace {

// The names of the 30 period boxes in their fixed order.
QStringList periodBoxNames()
{
    // Stem first, then row: the first five names are the from-hour boxes of rows 1 to 5. This is
    // the same index = row - 1 + 5 * field layout that planFields and planTimes use.
    QStringList names;
    for (const char16_t *stem : { u"编辑框_从时", u"编辑框_从分", u"编辑框_从秒", u"编辑框_到时",
                                  u"编辑框_到分", u"编辑框_到秒" })
        for (int i = 1; i <= 5; ++i)
            names << QString::fromUtf16(stem) + QString::number(i);
    return names;
}

class ScheduleWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Wires the schedule into the context before each test, so the button click and the timer
        // reach the schedule code.
        schedule::connectSchedule(app.ctx);
        // The 0.4 s past the second makes the first clock tick due in 600 ms, which the clock test
        // checks as 605.
        app.clock.wall = (9 * 3600 + 5 * 60 + 3) * 1000LL + 400; // 09:05:03.4
    }

    // Opens the window with the schedule button and lets its activation run.
    ui::ScheduleWindow &open()
    {
        // The first click creates the window and stores it in the context.
        app.window.按钮_定时->click();
        EXPECT_TRUE(app.ctx.scheduleWindow);
        // Lets the queued activation and its fade start before the test looks at the window.
        QApplication::processEvents();
        return *app.ctx.scheduleWindow;
    }

    // Finds a child box by its object name. It returns null when no box has that name.
    QLineEdit *box(const QString &name) const
    {
        return app.ctx.scheduleWindow->findChild<QLineEdit *>(name);
    }

    GuiApp app;
};

struct Place
{
    const char16_t *name;
    QRect geometry; // relative to the window, or to the group box for the period rows
    const char16_t *text;
};

TEST_F(ScheduleWindowTest, EveryControlInItsPlaceWithItsName)
{
    ui::ScheduleWindow &w = open();
    // Frameless, not kept on top, without a parent, not modal, and centred on the primary screen.
    EXPECT_EQ(w.size(), QSize(374, 213));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w.parentWidget(), nullptr);
    EXPECT_FALSE(w.isModal());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The expected rectangle is the window size placed centred in the screen, so only the centres
    // need to match.
    EXPECT_EQ(w.geometry().center(),
              QRect(screen.topLeft(), QSize(374, 213))
                  .translated((screen.width() - 374) / 2, (screen.height() - 213) / 2)
                  .center());

    // Controls placed directly on the window, with their geometry and caption.
    const Place onWindow[] = {
        { u"标签44", { 1, 3, 56, 20 }, u"现在时间:" },
        { u"编辑框_时", { 61, 1, 25, 20 }, u"" },
        { u"标签45", { 91, 3, 12, 20 }, u"时" },
        { u"编辑框_分", { 108, 1, 25, 20 }, u"" },
        { u"标签46", { 138, 3, 12, 20 }, u"分" },
        { u"编辑框_秒", { 155, 1, 25, 20 }, u"" },
        { u"标签47", { 188, 3, 12, 20 }, u"秒" },
        { u"选择框_开始计划", { 207, 0, 80, 30 }, u"开始计划" },
        { u"按钮_清空时段", { 294, 0, 80, 30 }, u"清空时段" },
        { u"分组框2", { 1, 32, 372, 180 }, u"计划播放时段" },
    };
    for (const Place &p : onWindow) {
        const QString name = QString::fromUtf16(p.name);
        // Looked up as a plain QWidget so one table can hold labels, boxes, buttons and the group
        // box.
        auto *c = w.findChild<QWidget *>(name);
        ASSERT_TRUE(c) << name.toStdString();
        EXPECT_EQ(c->geometry(), p.geometry) << name.toStdString();
        QString text;
        // The caption is read according to the kind of widget; for the group box it is the title.
        // Any other kind reads as empty.
        if (auto *l = qobject_cast<QLabel *>(c))
            text = l->text();
        else if (auto *e = qobject_cast<QLineEdit *>(c))
            text = e->text();
        else if (auto *b = qobject_cast<QPushButton *>(c))
            text = b->text();
        else if (auto *g = qobject_cast<QGroupBox *>(c))
            text = g->title();
        EXPECT_EQ(text, QString::fromUtf16(p.text)) << name.toStdString();
    }

    // The period rows inside the group box, and their labels 标签4 to 标签43.
    const int rowY[] = { 14, 49, 84, 119, 156 };
    // x of the six boxes in a row: from hour, minute, second, then to hour, minute, second.
    const int boxX[] = { 33, 79, 122, 231, 277, 323 };
    const char16_t *stems[] = { u"编辑框_从时", u"编辑框_从分", u"编辑框_从秒",
                                u"编辑框_到时", u"编辑框_到分", u"编辑框_到秒" };
    // x of the eight labels in each row, placed around the six boxes.
    const int labelX[] = { 10, 56, 102, 149, 208, 254, 300, 350 };
    const char16_t *labelText[] = { u"从:", u"时", u"分", u"秒", u"到:", u"时", u"分", u"秒" };
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 6; ++col) {
            const QString name = QString::fromUtf16(stems[col]) + QString::number(row + 1);
            QLineEdit *b = box(name);
            ASSERT_TRUE(b) << name.toStdString();
            EXPECT_EQ(b->parentWidget(), w.分组框2);
            // Boxes are 20 x 20 inside 分组框2, one row at each rowY.
            EXPECT_EQ(b->geometry(), QRect(boxX[col], rowY[row], 20, 20)) << name.toStdString();
            // Two characters at most; pasting relies on this limit too, as the typing test shows.
            EXPECT_EQ(b->maxLength(), 2);
            EXPECT_TRUE(b->text().isEmpty());
            EXPECT_TRUE(b->isEnabled());
            EXPECT_TRUE(b->hasFrame());
        }
        for (int col = 0; col < 8; ++col) {
            // Labels are numbered on from 4, eight per row: row 1 has 标签4 to 标签11 and row 5 ends
            // at 标签43.
            const QString name = QStringLiteral("标签%1").arg(4 + row * 8 + col);
            auto *l = w.分组框2->findChild<QLabel *>(name);
            ASSERT_TRUE(l) << name.toStdString();
            EXPECT_EQ(l->geometry(), QRect(labelX[col], rowY[row], 20, 20)) << name.toStdString();
            EXPECT_EQ(l->text(), QString::fromUtf16(labelText[col])) << name.toStdString();
        }
    }

    // planFields addresses the boxes in the fixed order.
    ASSERT_EQ(app.state.planFields.size(), 30);
    const QStringList names = periodBoxNames();
    // Each planFields entry must point at the box with the matching name.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(app.state.planFields.at(i)->objectName(), names.at(i)) << i;

    EXPECT_TRUE(w.选择框_开始计划->isCheckable());
    EXPECT_FALSE(w.选择框_开始计划->isChecked());
    // Both buttons share a bold 14-pixel font.
    for (QPushButton *b : { w.选择框_开始计划, w.按钮_清空时段 }) {
        EXPECT_TRUE(b->font().bold());
        EXPECT_EQ(b->font().pixelSize(), 14);
    }
    EXPECT_EQ(w.分组框2->alignment(), Qt::AlignHCenter);
    EXPECT_EQ(w.分组框2->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(w.标签44->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(w.标签44->font().pixelSize(), 12);
    EXPECT_EQ(w.时钟_现行时间->objectName(), QStringLiteral("时钟_现行时间"));
}

TEST_F(ScheduleWindowTest, TheClockShowsTheTimeWithoutLeadingZerosFromTheFirstTick)
{
    ui::ScheduleWindow &w = open();
    // The three clock boxes only display the time: read-only, disabled, and grey (192, 192, 192)
    // while disabled.
    for (QLineEdit *c : { w.编辑框_时, w.编辑框_分, w.编辑框_秒 }) {
        EXPECT_TRUE(c->text().isEmpty()) << "empty until the first tick";
        EXPECT_TRUE(c->isReadOnly());
        EXPECT_FALSE(c->isEnabled());
        EXPECT_EQ(c->maxLength(), 2);
        EXPECT_EQ(c->alignment(), Qt::AlignCenter);
        EXPECT_TRUE(c->font().bold());
        EXPECT_EQ(c->font().pixelSize(), 20);
        EXPECT_EQ(c->palette().color(QPalette::Disabled, QPalette::Text), QColor(192, 192, 192));
    }
    // The first tick is due as the next second begins: 0.6 s after 09:05:03.4.
    EXPECT_TRUE(w.时钟_现行时间->isActive());
    // 600 ms to the next second plus the 5 ms margin that msUntilNextSecond adds.
    EXPECT_EQ(w.时钟_现行时间->interval(), 605);

    // The fade-in took its time on the fake clock too; the tick comes at 09:05:03.9.
    app.clock.wall = (9 * 3600 + 5 * 60 + 3) * 1000LL + 900;
    // Fires the timer's signal directly; the {} supplies the private-signal argument that
    // QTimer::timeout requires.
    emit w.时钟_现行时间->timeout({});
    // Shown without leading zeros, so minute 5 is "5", not "05".
    EXPECT_EQ(w.编辑框_时->text(), QStringLiteral("9"));
    EXPECT_EQ(w.编辑框_分->text(), QStringLiteral("5"));
    EXPECT_EQ(w.编辑框_秒->text(), QStringLiteral("3"));

    app.clock.wall = (23 * 3600 + 59 * 60 + 59) * 1000LL + 999;
    schedule::showCurrentTime(app.ctx);
    EXPECT_EQ(w.编辑框_时->text(), QStringLiteral("23"));
    EXPECT_EQ(w.编辑框_秒->text(), QStringLiteral("59"));
    // 1 ms left in the second plus 5 ms gives 6, so each tick re-arms the timer for the next
    // boundary.
    EXPECT_EQ(w.时钟_现行时间->interval(), 6) << "re-armed for the next second";
    app.clock.wall += 1;
    schedule::showCurrentTime(app.ctx);
    // One millisecond later the day wraps, and each box shows a single "0".
    EXPECT_EQ(w.编辑框_时->text() + w.编辑框_分->text() + w.编辑框_秒->text(),
              QStringLiteral("000"));
}

struct TypingCase
{
    const char *what;
    std::function<void(QLineEdit *)> input;
    const char16_t *text;
};

TEST_F(ScheduleWindowTest, PeriodBoxesTakeDigitsAndMinusWhenTyped)
{
    open();
    // Turns a key string into an input step that types it into the box with QTest.
    const auto type = [](const char *keys) {
        return [keys](QLineEdit *b) { QTest::keyClicks(b, QString::fromUtf8(keys)); };
    };
    const TypingCase cases[] = {
        { "digits", type("08"), u"08" },
        { "a minus", type("-5"), u"-5" },
        { "a third character is dropped", type("123"), u"12" },
        { "letters and spaces are dropped", type("a 8b"), u"8" },
        { "other signs are dropped", type("+.,8"), u"8" },
        { "full-width digits are dropped",
          [](QLineEdit *b) {
              // A key event that carries text but has no known key, so the box sees only the
              // full-width character.
              QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                              QStringLiteral("８"));
              QApplication::sendEvent(b, &press);
          },
          u"" },
        { "Backspace works",
          [](QLineEdit *b) {
              QTest::keyClicks(b, QStringLiteral("12"));
              // Backspace is not filtered out, and it removes the last typed digit.
              QTest::keyClick(b, Qt::Key_Backspace);
          },
          u"1" },
        { "pasted text is not filtered, but cut to two characters",
          [](QLineEdit *b) {
              // Ctrl+V pastes without the typing filter; only the two-character limit cuts "ab8"
              // to "ab".
              QGuiApplication::clipboard()->setText(QStringLiteral("ab8"));
              QTest::keyClick(b, Qt::Key_V, Qt::ControlModifier);
          },
          u"ab" },
        { "pasted full-width text stays as it is",
          [](QLineEdit *b) {
              QGuiApplication::clipboard()->setText(QStringLiteral("８ａ"));
              // paste() called directly also bypasses the filter.
              b->paste();
          },
          u"８ａ" },
    };
    // Every case reuses the same box, emptied and focused first, so a case depends on nothing
    // typed before it.
    for (const TypingCase &c : cases) {
        QLineEdit *b = box(QStringLiteral("编辑框_从分3"));
        b->clear();
        b->setFocus();
        c.input(b);
        EXPECT_EQ(b->text(), QString::fromUtf16(c.text)) << c.what;
    }
    // The static check used for typing accepts ASCII digits and a minus, and rejects a digit from
    // another script.
    EXPECT_TRUE(ui::PeriodBox::typingAccepted(QStringLiteral("-0123456789")));
    EXPECT_FALSE(ui::PeriodBox::typingAccepted(QStringLiteral("٨")));
}

TEST_F(ScheduleWindowTest, TabGoesThroughThePeriodBoxesRowByRowThenTheButtons)
{
    ui::ScheduleWindow &w = open();
    QStringList order;
    // Starts at the first box and follows the focus chain 33 times: 30 boxes, two buttons, then
    // back to the first box.
    QWidget *at = w.fromHour(1);
    for (int i = 0; i < 33; ++i) {
        order << at->objectName();
        // Skips widgets that take no Tab focus or that are disabled, such as the labels and the
        // clock boxes.
        do
            at = at->nextInFocusChain();
        while (!(at->focusPolicy() & Qt::TabFocus) || !at->isEnabled());
    }
    QStringList expected;
    for (int row = 1; row <= 5; ++row)
        for (const char16_t *stem : { u"编辑框_从时", u"编辑框_从分", u"编辑框_从秒",
                                      u"编辑框_到时", u"编辑框_到分", u"编辑框_到秒" })
            expected << QString::fromUtf16(stem) + QString::number(row);
    expected << QStringLiteral("选择框_开始计划") << QStringLiteral("按钮_清空时段");
    expected << expected.first(); // and round again
    EXPECT_EQ(order, expected);

    // Only the period boxes and the two buttons are tab stops, and a click on a button leaves
    // the focus where it was.
    for (QWidget *c : w.findChildren<QWidget *>()) {
        const bool tabStop = (c->focusPolicy() & Qt::TabFocus) && c->isEnabled();
        const bool button = c == w.选择框_开始计划 || c == w.按钮_清空时段;
        EXPECT_EQ(tabStop, button || qobject_cast<ui::PeriodBox *>(c) != nullptr)
            << c->objectName().toStdString();
        if (button) {
            // The buttons take no click focus, so clicking one leaves the caret in the box where
            // it was.
            EXPECT_FALSE(c->focusPolicy() & Qt::ClickFocus) << c->objectName().toStdString();
        }
    }
}

// What a screen reader says for the window and each control that shows no caption of its
// own, in the program's language.
TEST_F(ScheduleWindowTest, ScreenReaderNamesInTheProgramsLanguage)
{
    ui::ScheduleWindow &w = open();
    // The accessible name of an object, or "(none)" when it has no accessible interface.
    const auto spoken = [](QObject *o) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(o);
        return a ? a->text(QAccessible::Name) : QStringLiteral("(none)");
    };
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&w);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("定时计划"));

    // periodBoxes uses the same index = 5 * field + row - 1 layout: periodBoxes[5 + 2] is the
    // from-minute box of row 3.
    const std::pair<QObject *, const char16_t *> named[] = {
        { w.编辑框_时, u"现在时间 时" },
        { w.编辑框_分, u"现在时间 分" },
        { w.编辑框_秒, u"现在时间 秒" },
        { w.选择框_开始计划, u"开始计划" },
        { w.按钮_清空时段, u"清空时段" },
        { w.fromHour(1), u"时段1 开始 时" },
        { w.periodBoxes[5 + 2], u"时段3 开始 分" },
        { w.periodBoxes[10 + 4], u"时段5 开始 秒" },
        { w.periodBoxes[15 + 1], u"时段2 结束 时" },
        { w.periodBoxes[20 + 3], u"时段4 结束 分" },
        { w.periodBoxes[25 + 4], u"时段5 结束 秒" },
    };
    for (const auto &[control, name] : named)
        EXPECT_EQ(spoken(control), QString::fromUtf16(name)) << control->objectName().toStdString();

    // No box is known by its code name, and no two boxes share a name.
    QStringList names;
    // 33 line edits: 30 period boxes and the three clock boxes.
    for (QLineEdit *box : w.findChildren<QLineEdit *>()) {
        // Every object name here contains '_', so an underscore in a spoken name means the code
        // name leaked through.
        EXPECT_FALSE(spoken(box).contains(u'_')) << spoken(box).toStdString();
        names << spoken(box);
    }
    EXPECT_EQ(names.size(), 33);
    // Any repeated name shrinks the list below 33.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 33);
}

// Records, in order, every change of the enabled state among the given widgets.
class EnabledOrder : public QObject
{
public:
    explicit EnabledOrder(const QList<QWidget *> &widgets)
    {
        // The filter watches each widget without taking ownership of it.
        for (QWidget *w : widgets)
            w->installEventFilter(this);
    }
    // Each change in order, as "+" or "-" followed by the widget's object name.
    QStringList changes;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::EnabledChange) {
            auto *w = static_cast<QWidget *>(o);
            changes << (w->isEnabled() ? QStringLiteral("+") : QStringLiteral("-")) +
                           w->objectName();
        }
        // Returns false, so every event still reaches its widget.
        return false;
    }
};

TEST_F(ScheduleWindowTest, StartingWithEveryBoxEmptyIsRefused)
{
    ui::ScheduleWindow &w = open();
    // The focus is put elsewhere first, to show that a refused start moves it to the first box.
    box(QStringLiteral("编辑框_到分2"))->setFocus();
    w.选择框_开始计划->click();
    EXPECT_FALSE(w.选择框_开始计划->isChecked());
    EXPECT_EQ(w.选择框_开始计划->text(), QStringLiteral("开始计划"));
    EXPECT_EQ(app.dialogs.beeps(), 1);
    EXPECT_EQ(w.focusWidget(), w.fromHour(1));
    EXPECT_EQ(app.state.planActive, 0);
    EXPECT_TRUE(app.state.planTimes.isEmpty());
    // After a refusal nothing is disabled, because nothing has started.
    EXPECT_TRUE(w.按钮_清空时段->isEnabled());
}

TEST_F(ScheduleWindowTest, StartCapturesTheTextsAndGreysTheBoxesCancelGivesThemBack)
{
    ui::ScheduleWindow &w = open();
    // Only the last box (index 29) has a text, which is enough for the start to be accepted.
    box(QStringLiteral("编辑框_到秒5"))->setText(QStringLiteral("-"));
    // The clear button comes first, then the boxes in planFields order, matching the order
    // expected below.
    QList<QWidget *> watched { w.按钮_清空时段 };
    for (const QPointer<QLineEdit> &b : app.state.planFields)
        watched << b;
    EnabledOrder order(watched);

    w.选择框_开始计划->click();
    EXPECT_TRUE(w.选择框_开始计划->isChecked());
    EXPECT_EQ(app.state.planActive, 1);
    EXPECT_EQ(w.选择框_开始计划->text(), QStringLiteral("取消计划"));
    // 29 empty texts followed by "-": the snapshot keeps the texts exactly as they were typed.
    QStringList expectedTimes(29);
    expectedTimes << QStringLiteral("-");
    EXPECT_EQ(app.state.planTimes, expectedTimes);
    // Disabling runs over the clear button first, then the boxes in planFields order.
    QStringList disabling { QStringLiteral("-按钮_清空时段") };
    for (const QString &n : periodBoxNames())
        disabling << QLatin1Char('-') + n;
    EXPECT_EQ(order.changes, disabling);
    EXPECT_EQ(app.dialogs.beeps(), 0);

    // Typing while it runs is not possible; cancelling enables the boxes again in the same
    // order and keeps the snapshot.
    order.changes.clear();
    w.选择框_开始计划->click();
    EXPECT_FALSE(w.选择框_开始计划->isChecked());
    EXPECT_EQ(app.state.planActive, 0);
    EXPECT_EQ(w.选择框_开始计划->text(), QStringLiteral("开始计划"));
    QStringList enabling;
    // Cancelling re-enables the same widgets in the same order.
    for (const QString &c : disabling)
        enabling << QLatin1Char('+') + c.mid(1);
    EXPECT_EQ(order.changes, enabling);
    // Cancelling leaves the last snapshot in planTimes.
    EXPECT_EQ(app.state.planTimes, expectedTimes);

    // Later typing counts only from the next start.
    QLineEdit *hour = box(QStringLiteral("编辑框_从时1"));
    hour->setFocus();
    // Typing changes only the box; planTimes stays the same until the next start.
    QTest::keyClicks(hour, QStringLiteral("8"));
    EXPECT_EQ(app.state.planTimes, expectedTimes);
    w.选择框_开始计划->click();
    // The restart takes a new snapshot, with the new "8" first and the old "-" kept last.
    EXPECT_EQ(app.state.planTimes.first(), QStringLiteral("8"));
    EXPECT_EQ(app.state.planTimes.last(), QStringLiteral("-"));
    EXPECT_EQ(app.state.planTimes.size(), 30);
}

TEST_F(ScheduleWindowTest, ClearEmptiesTheBoxesButLeavesTheSchedule)
{
    ui::ScheduleWindow &w = open();
    for (const QPointer<QLineEdit> &b : app.state.planFields)
        b->setText(QStringLiteral("1"));
    // The snapshot holds values that differ from the boxes, to show that clearing never touches
    // it.
    app.state.planTimes = QStringList(30, QStringLiteral("7"));
    // Focus in a late box, to show that clearing returns it to the first box.
    box(QStringLiteral("编辑框_到秒3"))->setFocus();
    w.按钮_清空时段->click();
    for (const QPointer<QLineEdit> &b : app.state.planFields)
        EXPECT_TRUE(b->text().isEmpty()) << b->objectName().toStdString();
    // Clearing moves the focus back to the first box and leaves planActive and planTimes as they
    // were.
    EXPECT_EQ(w.focusWidget(), w.fromHour(1));
    EXPECT_EQ(app.state.planTimes, QStringList(30, QStringLiteral("7")));
    EXPECT_EQ(app.state.planActive, 0);
}

TEST_F(ScheduleWindowTest, OpensOnceTransparentFadesInAndComesBackAfterHiding)
{
    app.window.show();
    app.window.列表框->setFocus();
    app.window.按钮_定时->click();
    ASSERT_TRUE(app.ctx.scheduleWindow);
    // A raw pointer is kept to check that the later click reuses this same window.
    ui::ScheduleWindow *first = app.ctx.scheduleWindow.get();
    // Created fully transparent, so the fade-in starts from 0.
    EXPECT_EQ(ui::windowOpacity255(*first), 0) << "transparent when created";
    EXPECT_TRUE(first->isVisible());
    // Kept out of the taskbar before it was first shown, and again before each showing
    // after a hiding, since a window manager forgets that when the window is unmapped.
    const auto keptOut = [&] { return app.shell.keptOutOfTaskbar.count(first); };
    EXPECT_EQ(keptOut(), 1);
    // qWaitFor runs the event loop, which lets the fade-in reach full opacity.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui::windowOpacity255(*first) == 255; }, 2000))
        << "activation fades it in";
    // Activation moves the focus to the first box.
    EXPECT_EQ(QApplication::focusWidget(), first->fromHour(1));

    // The main window taking the activation fades it out and hides it; the button brings
    // it back, the same one.
    app.window.activateWindow();
    // The deactivation fades the window out and then hides it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first->isVisible(); }, 2000));
    EXPECT_EQ(ui::windowOpacity255(*first), 0);
    // Text typed into the hidden window shows later whether the same boxes come back.
    first->fromHour(2)->setText(QStringLiteral("7"));

    app.window.按钮_定时->click();
    // The button reuses the window instead of making a new one.
    EXPECT_EQ(app.ctx.scheduleWindow.get(), first);
    EXPECT_TRUE(first->isVisible());
    // The window is kept out of the taskbar again before this second showing.
    EXPECT_EQ(keptOut(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui::windowOpacity255(*first) == 255; }, 2000));
    EXPECT_EQ(first->fromHour(2)->text(), QStringLiteral("7"));
    // Showing the window again adds no second set of boxes to planFields.
    EXPECT_EQ(app.state.planFields.size(), 30);
}

struct FadeEvent
{
    int opacity;   // posted when a fade step has set this opacity
    bool visible;  // while the window is shown (true) or hidden (false)
    bool activate; // WindowActivate, else WindowDeactivate
};

struct NestingCase
{
    const char *what;
    std::vector<FadeEvent> events;
    bool shownAtTheEnd;
};

// Activation and deactivation events are posted while a fade is running, to check which fade
// decides the final state.
TEST_F(ScheduleWindowTest, NestedFadesEndAsTheLastShowOrHideSays)
{
    open();
    ui::ScheduleWindow &w = *app.ctx.scheduleWindow;
    // Each case lists its events in the order they are posted, with the opacity and visibility at
    // which each one is posted.
    const NestingCase cases[] = {
        { "a deactivation during the fade-in: it fades out and hides, the fade-in goes on",
          { { 100, true, false } },
          false },
        { "then an activation while the first fade-in goes on: shown",
          { { 100, true, false }, { 200, false, true } },
          true },
        { "an activation during the nested fade-out: the fade-out hides last",
          { { 100, true, false }, { 150, true, true } },
          false },
    };
    for (const NestingCase &c : cases) {
        // Each case starts from a hidden, transparent window, the state a fade-in starts from.
        ui::setWindowOpacity255(w, 0);
        w.hide();
        // Each event is posted once the fade has taken the opacity to its value; the fades
        // handle pending events between their steps.
        std::vector<bool> sent(c.events.size(), false);
        // Runs each time a fade reads the fake clock. An event is posted only after the one before
        // it has been sent, and only when the opacity and visibility match its FadeEvent.
        app.clock.onTickRead = [&] {
            const int opacity = ui::windowOpacity255(w);
            for (std::size_t i = 0; i < c.events.size(); ++i) {
                const FadeEvent &e = c.events[i];
                const bool due =
                    (i == 0 || sent[i - 1]) && e.opacity == opacity && e.visible == w.isVisible();
                if (!sent[i] && due) {
                    sent[i] = true;
                    // Posted, not sent, so the event is delivered when the fade handles pending
                    // events between its steps. This is what nests one fade inside another.
                    QCoreApplication::postEvent(
                        &w,
                        new QEvent(e.activate ? QEvent::WindowActivate : QEvent::WindowDeactivate));
                }
            }
        };
        // Starts the fade-in directly, the same way a window activation would.
        schedule::scheduleWindowActivated(app.ctx);
        // Delivers anything still pending, so the last fade finishes before the check.
        QApplication::processEvents();
        // The hook refers to this iteration's case and flags by reference, so it is removed before
        // they go out of scope.
        app.clock.onTickRead = nullptr;
        EXPECT_EQ(w.isVisible(), c.shownAtTheEnd) << c.what;
        // Each listed event must have found its moment; otherwise the case tested less than it
        // says.
        EXPECT_EQ(sent, std::vector<bool>(c.events.size(), true))
            << c.what << ": an event was never sent";
    }
}

} // namespace
} // namespace tarvelo::testing
