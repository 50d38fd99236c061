#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace tarvelo::testing {

// True when scripts/test.sh (or scripts/desktop.sh) has started the virtual desktop and
// sound server for this run: DISPLAY, XDG_RUNTIME_DIR and TARVELO_TEST_DESKTOP=1 are set.
bool haveDesktop();

#define TARVELO_REQUIRE_DESKTOP()                                                                  \
    do {                                                                                           \
        if (!::tarvelo::testing::haveDesktop())                                                    \
            GTEST_SKIP() << "no virtual desktop: run the suite through scripts/test.sh";           \
    } while (0)

// Skips a test that needs a desktop of its own, with the environment variable `var` set to
// `value`, which the ctest entry starts through the script `script` of tests/desktop.
#define TARVELO_REQUIRE_OWN_DESKTOP(var, value, script)                                            \
    do {                                                                                           \
        TARVELO_REQUIRE_DESKTOP();                                                                 \
        if (qEnvironmentVariable(var) != QLatin1String(value))                                     \
            GTEST_SKIP() << "needs a desktop with " var "=" value                                  \
                            ": ctest starts one (tests/desktop/" script ")";                       \
    } while (0)

struct CommandResult
{
    int exitCode = -1; // -1 also when the command could not be started or timed out
    QString out;
    QString err;
};

// Runs a command to its end (at most timeoutMs) and captures its output. `extraEnv` holds
// VAR=value entries added to this process's environment for the command.
CommandResult runCommand(const QString &program, const QStringList &args, int timeoutMs = 10000,
                         const QStringList &extraEnv = {});

// Polls `done` every pollMs until it holds or timeoutMs has passed; returns the last result.
bool waitUntil(const std::function<bool()> &done, int timeoutMs, int pollMs = 50);

// The path of a generated MP3 fixture (tests/fixtures/make-fixtures.sh).
QString fixturePath(const QString &name);

// X11 observations made from outside, as a user's tools would.
// The title the window manager shows: _NET_WM_NAME.
std::optional<QString> shownTitle(const QString &windowId);
// The last window whose shown title is exactly `title`.
std::optional<QString> findWindow(const QString &title);
std::optional<QString> waitForWindow(const QString &title, int timeoutMs);
std::optional<qint64> windowOpacity(const QString &windowId); // _NET_WM_WINDOW_OPACITY
struct WindowGeometry
{
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};
std::optional<WindowGeometry> windowGeometry(const QString &windowId); // xwininfo
// Whether the window is mapped and all its ancestors are: on screen, unless covered.
bool viewable(const QString &windowId);
// The windows the window manager lists as its clients (the taskbar's list), as numbers.
QList<qint64> clientList();
// The window manager's state of a window: "Normal", "Iconic", or empty once it is withdrawn.
QString wmState(const QString &windowId);
// _NET_WM_WINDOW_OPACITY of a window that is fully opaque.
constexpr qint64 kOpaque = 0xFFFFFFFFLL;

// The main window's fade-in as seen from outside: the distinct opacities it passed through
// between invisible and opaque, how long values between them were seen, and whether it
// ended opaque.
struct FadeSeen
{
    QList<qint64> values;
    qint64 spanMs = -1;
    bool opaque = false;
};
// Waits up to `timeoutMs` for the window named "Tarvelo" to have an opacity, then follows it
// for up to five seconds, until it is opaque. The window's id goes to `window` when given.
FadeSeen watchFadeIn(int timeoutMs = 10000, QString *window = nullptr);

// Runs xdotool with `args`; returns what it printed, trimmed.
QString xdotool(const QStringList &args);
// Minimises the window through the window manager and waits until it is hidden to the tray:
// unmapped and gone from the window manager's list. False when it did not go.
bool minimise(const QString &windowId);

// The environment of a program the tests start on the virtual desktop: this process's,
// without the platform plugin chosen for the test programs themselves.
QProcessEnvironment desktopEnvironment();

// The built program, started on the virtual desktop and killed when this goes away.
class TarveloProcess
{
public:
    TarveloProcess();
    ~TarveloProcess();
    TarveloProcess(const TarveloProcess &) = delete;
    TarveloProcess &operator=(const TarveloProcess &) = delete;

    void start(const QStringList &args = {}, const QStringList &extraEnv = {});
    // Starts it with arguments of exactly these bytes, which need not be UTF-8: QProcess
    // would pass them through its own text encoding, so a shell writes them out of octal
    // escapes and then becomes the program.
    void startWithByteArguments(const QList<QByteArray> &args, const QStringList &extraEnv = {});
    bool waitForExit(int timeoutMs);
    int exitCode() const;
    QProcess::ExitStatus exitStatus() const;
    QProcess &process() { return *process_; }

private:
    void launch(const QString &program, const QStringList &args, const QStringList &extraEnv);

    std::unique_ptr<QProcess> process_;
};

// Starts `program` with `args` (and `extraEnv`, as TarveloProcess::start) and waits until its
// main window is on screen and has faded in; the window's id. Adds a failure that says what
// came instead when it does not come.
std::optional<QString> startShown(TarveloProcess &program, const QStringList &args = {},
                                  const QStringList &extraEnv = {});

} // namespace tarvelo::testing
