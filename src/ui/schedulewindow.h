#pragma once

#include <QLineEdit>
#include <QWidget>

#include <array>
#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

namespace tarvelo::ui {

// A period box: two characters at most, and typing puts in only the digits and "-". Other
// printable keys are dropped, control keys (Backspace, the arrows, Ctrl+V) work as usual,
// and pasted text is not filtered.
class PeriodBox final : public QLineEdit
{
    Q_OBJECT

public:
    explicit PeriodBox(QWidget *parent = nullptr);

    // Whether typing `text` may put it into a box: only digits and "-".
    static bool typingAccepted(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
};

// The schedule window: a borderless panel with the current time, the button that starts
// and cancels the schedule, the one that clears the periods, and five rows of period boxes
// (from hour, minute, second to hour, minute, second). Every control carries its name as
// its objectName, and a name a screen reader speaks in the program's language ("时段1 开始
// 时"); the window itself is announced as "定时计划". Like the main window it only forwards its
// events to the handlers set below; the schedule commands live in schedule/.
class ScheduleWindow final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 374;
    static constexpr int kHeight = 213;
    static constexpr int kPeriods = 5;
    static constexpr int kFields = 30;

    explicit ScheduleWindow(QWidget *parent = nullptr);
    ~ScheduleWindow() override;

    struct Handlers
    {
        std::function<void()> activated;
        std::function<void()> deactivated;
    };
    Handlers handlers;

    // Places the window centred on the primary screen.
    void centreOnPrimaryScreen();

    // Asks the window manager to leave the window out of the taskbar and the pager. The
    // request has to be made again before each showing, since a window manager drops it
    // when the window is hidden.
    void keepOutOfTaskbar();

    QLabel *const 标签44;
    QLineEdit *const 编辑框_时;
    QLabel *const 标签45;
    QLineEdit *const 编辑框_分;
    QLabel *const 标签46;
    QLineEdit *const 编辑框_秒;
    QLabel *const 标签47;
    QPushButton *const 选择框_开始计划;
    QPushButton *const 按钮_清空时段;
    QGroupBox *const 分组框2;
    QTimer *const 时钟_现行时间;

    // The 30 period boxes in their fixed order: from-hour of periods 1 to 5, from-minute 1
    // to 5, from-second 1 to 5, then to-hour, to-minute and to-second likewise. Period i's
    // six boxes stand at i - 1, i + 4, i + 9, i + 14, i + 19 and i + 24.
    const std::array<PeriodBox *, kFields> periodBoxes;
    PeriodBox *fromHour(int period) const { return periodBoxes[period - 1]; }

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};

} // namespace tarvelo::ui
