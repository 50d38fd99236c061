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

    QLabel *const 标签44;               // label 44: "现在时间:" ("time now:")
    QLineEdit *const 编辑框_时;         // edit box "hour" of the clock
    QLabel *const 标签45;               // label 45: "时" (hour)
    QLineEdit *const 编辑框_分;         // edit box "minute" of the clock
    QLabel *const 标签46;               // label 46: "分" (minute)
    QLineEdit *const 编辑框_秒;         // edit box "second" of the clock
    QLabel *const 标签47;               // label 47: "秒" (second)
    QPushButton *const 选择框_开始计划; // check box "start schedule" (a push-like toggle)
    QPushButton *const 按钮_清空时段;   // button "clear periods"
    QGroupBox *const 分组框2;           // group box 2: holds the period rows
    QTimer *const 时钟_现行时间;        // timer "current time": the clock's tick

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
