/*
 * Observes and drives the X11 desktop from outside through command-line tools. runCommand starts
 * xprop, xdotool or xwininfo and captures their text, which each query parses with a regular
 * expression, and waitUntil polls such queries until they hold or time out. TarveloProcess owns a
 * QProcess of the built binary, started with the desktop environment and killed if still running
 * when the object goes away. startShown and watchFadeIn chain the queries: findWindow locates the
 * main window by its shown title, then viewable and windowOpacity follow it until it is on screen
 * and opaque.
 */
#include "systemdesktop.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

namespace tarvelo::testing {

bool haveDesktop()
{
    return qEnvironmentVariable("TARVELO_TEST_DESKTOP") == QLatin1String("1") &&
           !qEnvironmentVariableIsEmpty("DISPLAY");
}

namespace {

// `env` with the VAR=value entries of `extraEnv` added.
QProcessEnvironment environmentWith(QProcessEnvironment env, const QStringList &extraEnv)
{
    for (const QString &kv : extraEnv) {
        const qsizetype eq = kv.indexOf(QLatin1Char('='));
        env.insert(kv.left(eq), kv.mid(eq + 1));
    }
    return env;
}

} // namespace

CommandResult runCommand(const QString &program, const QStringList &args, int timeoutMs,
                         const QStringList &extraEnv)
{
    QProcess p;
    // With no extra entries the child inherits this process's environment unchanged.
    if (!extraEnv.isEmpty())
        p.setProcessEnvironment(
            environmentWith(QProcessEnvironment::systemEnvironment(), extraEnv));
    p.start(program, args);
    CommandResult r;
    // timeoutMs bounds the start and the finish separately; a failed start or a timeout returns
    // exitCode -1 with empty output.
    if (!p.waitForStarted(timeoutMs))
        return r;
    if (!p.waitForFinished(timeoutMs)) {
        // A command that outlasts the timeout is killed and given a second to be reaped before p
        // is destroyed.
        p.kill();
        p.waitForFinished(1000);
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs, int pollMs)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        // done is called before the clock is checked, so it runs at least once and once more after
        // the last sleep, and a condition that comes true during the final interval still counts.
        if (done())
            return true;
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(pollMs);
    }
}

QString fixturePath(const QString &name)
{
    // The directory comes from the TARVELO_FIXTURE_DIR macro, joined as string literals at compile
    // time.
    return QStringLiteral(TARVELO_FIXTURE_DIR "/") + name;
}

std::optional<QString> shownTitle(const QString &windowId)
{
    const auto r = runCommand(QStringLiteral("xprop"),
                              { QStringLiteral("-id"), windowId, QStringLiteral("-notype"),
                                QStringLiteral("_NET_WM_NAME") });
    // _NET_WM_NAME = "text", with " and \ escaped by a backslash.
    static const QRegularExpression value(QStringLiteral("^_NET_WM_NAME = \"(.*)\"\\s*$"));
    // The pattern must match the whole output, so any other reply, or a failed xprop, gives
    // nullopt.
    const auto m = value.match(r.out);
    if (r.exitCode != 0 || !m.hasMatch())
        return std::nullopt;
    static const QRegularExpression escaped(QStringLiteral("\\\\(.)"));
    // Each backslash and the character after it become that character alone: the output a\"b gives
    // a"b.
    return QString(m.captured(1)).replace(escaped, QStringLiteral("\\1"));
}

namespace {

bool hasWindowClass(const QString &windowId)
{
    const auto r = runCommand(
        QStringLiteral("xprop"),
        { QStringLiteral("-id"), windowId, QStringLiteral("-notype"), QStringLiteral("WM_CLASS") });
    return r.exitCode == 0 && r.out.startsWith(QLatin1String("WM_CLASS = "));
}

} // namespace

std::optional<QString> findWindow(const QString &title)
{
    // xdotool matches the raw WM_NAME; the window manager shows _NET_WM_NAME, which is the
    // one that must be the title exactly.
    const auto r =
        runCommand(QStringLiteral("xdotool"), { QStringLiteral("search"), QStringLiteral("--name"),
                                                QRegularExpression::escape(title) });
    // Qt also gives its hidden 1x1 client leader window the application's name. It is no
    // window a user sees and has no WM_CLASS, unlike every top-level window: a test that
    // took it for the main window would click beside the program.
    QStringList ids = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The title is escaped because xdotool takes the name as a regular expression; candidates are
    // checked from last to first, so the last listed match wins, at two xprop runs per candidate.
    for (qsizetype i = ids.size() - 1; i >= 0; --i) {
        const QString id = ids.at(i).trimmed();
        if (shownTitle(id) == title && hasWindowClass(id))
            return id;
    }
    return std::nullopt;
}

std::optional<QString> waitForWindow(const QString &title, int timeoutMs)
{
    std::optional<QString> id;
    // Polls every 100 ms; id keeps the latest result, which stays nullopt on timeout.
    waitUntil([&] { return (id = findWindow(title)).has_value(); }, timeoutMs, 100);
    return id;
}

std::optional<qint64> windowOpacity(const QString &windowId)
{
    const auto r =
        runCommand(QStringLiteral("xprop"),
                   { QStringLiteral("-id"), windowId, QStringLiteral("_NET_WM_WINDOW_OPACITY") });
    // Without -notype a type annotation precedes "=", so only the digits after "= " are taken;
    // output with no such number gives nullopt.
    static const QRegularExpression value(QStringLiteral("= (\\d+)"));
    const auto m = value.match(r.out);
    if (r.exitCode != 0 || !m.hasMatch())
        return std::nullopt;
    return m.captured(1).toLongLong();
}

std::optional<WindowGeometry> windowGeometry(const QString &windowId)
{
    const auto r = runCommand(QStringLiteral("xwininfo"), { QStringLiteral("-id"), windowId });
    if (r.exitCode != 0)
        return std::nullopt;
    // A field missing from the output yields an empty capture, which toInt turns into 0; the
    // optional minus lets positions be negative.
    auto field = [&](const char *name) {
        const QRegularExpression re(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)));
        return re.match(r.out).captured(1).toInt();
    };
    WindowGeometry g;
    g.x = field("Absolute upper-left X");
    g.y = field("Absolute upper-left Y");
    g.width = field("Width");
    g.height = field("Height");
    g.viewable = r.out.contains(QLatin1String("Map State: IsViewable"));
    return g;
}

bool viewable(const QString &windowId)
{
    const auto g = windowGeometry(windowId);
    return g && g->viewable;
}

QList<qint64> clientList()
{
    const QString out = runCommand(QStringLiteral("xprop"),
                                   { QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST") })
                            .out;
    QList<qint64> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    // Every hexadecimal id is parsed base 16, so the list compares as numbers with an id converted
    // from its decimal text, as minimise does.
    for (auto it = hex.globalMatch(out); it.hasNext();)
        ids << it.next().captured().toLongLong(nullptr, 16);
    return ids;
}

QString wmState(const QString &windowId)
{
    const QString out = runCommand(QStringLiteral("xprop"),
                                   { QStringLiteral("-id"), windowId, QStringLiteral("WM_STATE") })
                            .out;
    static const QRegularExpression state(QStringLiteral("window state: (\\w+)"));
    const auto m = state.match(out);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString xdotool(const QStringList &args)
{
    return runCommand(QStringLiteral("xdotool"), args).out.trimmed();
}

bool minimise(const QString &windowId)
{
    // xdotool's output is ignored; success is judged only by the window's state afterwards.
    xdotool({ QStringLiteral("windowminimize"), windowId });
    return waitUntil(
        [&] { return !viewable(windowId) && !clientList().contains(windowId.toLongLong()); }, 5000);
}

TarveloProcess::TarveloProcess()
    : process_(std::make_unique<QProcess>())
{}

TarveloProcess::~TarveloProcess()
{
    // Only a running child is killed, then waited on for up to 3 s.
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(3000);
    }
}

void TarveloProcess::start(const QStringList &args, const QStringList &extraEnv)
{
    launch(QStringLiteral(TARVELO_BINARY), args, extraEnv);
}

void TarveloProcess::startWithByteArguments(const QList<QByteArray> &args,
                                            const QStringList &extraEnv)
{
    // exec replaces the shell with $0, which sh -c takes from the first argument after the script:
    // the binary.
    QString script = QStringLiteral("exec \"$0\"");
    for (const QByteArray &arg : args) {
        script += QStringLiteral(" \"$(printf '%b' '");
        for (const char c : arg)
            script +=
                QStringLiteral("\\0%1").arg(static_cast<unsigned char>(c), 3, 8, QLatin1Char('0'));
        script += QStringLiteral("')\"");
    }
    launch(QStringLiteral("/bin/sh"),
           { QStringLiteral("-c"), script, QStringLiteral(TARVELO_BINARY) }, extraEnv);
}

QProcessEnvironment desktopEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tests' own QT_QPA_PLATFORM is removed so the started program chooses its platform plugin
    // itself.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

void TarveloProcess::launch(const QString &program, const QStringList &args,
                            const QStringList &extraEnv)
{
    process_->setProcessEnvironment(environmentWith(desktopEnvironment(), extraEnv));
    // Its stderr goes straight to this process's stderr; stdout stays in the QProcess for a test
    // to read.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(program, args);
    // ASSERT_TRUE in a void helper returns from launch only; the calling test continues unless it
    // checks for a fatal failure.
    ASSERT_TRUE(process_->waitForStarted(5000)) << "tarvelo did not start";
}

bool TarveloProcess::waitForExit(int timeoutMs)
{
    // A child that has already ended, or never started, counts as exited at once.
    return process_->state() == QProcess::NotRunning || process_->waitForFinished(timeoutMs);
}

int TarveloProcess::exitCode() const
{
    return process_->exitCode();
}

QProcess::ExitStatus TarveloProcess::exitStatus() const
{
    return process_->exitStatus();
}

FadeSeen watchFadeIn(int timeoutMs, QString *windowOut)
{
    FadeSeen seen;
    std::optional<QString> window;
    // First phase: polls every 10 ms until the window exists and has an opacity; on timeout the
    // default FadeSeen (no values, spanMs -1, not opaque) is returned.
    if (!waitUntil(
            [&] {
                window = findWindow(QStringLiteral("Tarvelo"));
                return window && windowOpacity(*window).has_value();
            },
            timeoutMs, 10))
        return seen;
    if (windowOut)
        *windowOut = *window;
    QElapsedTimer clock;
    clock.start();
    qint64 firstBetween = -1;
    while (clock.elapsed() < 5000) {
        const auto o = windowOpacity(*window);
        if (o == kOpaque) {
            seen.opaque = true;
            break;
        }
        // Only readings above zero and below opaque count; missing or zero readings neither start
        // the span nor enter values.
        if (o && *o > 0) {
            if (firstBetween < 0)
                firstBetween = clock.elapsed();
            // spanMs runs from the first to the latest in-between reading: first at 30 ms and
            // latest at 980 ms gives 950.
            seen.spanMs = clock.elapsed() - firstBetween;
            // A reading is appended only when it differs from the last one recorded, so repeats
            // collapse.
            if (seen.values.isEmpty() || seen.values.last() != *o)
                seen.values << *o;
        }
        QThread::msleep(10);
    }
    return seen;
}

namespace {

// What became of a program whose window did not come, for the failure message.
std::string whatCameOf(TarveloProcess &program)
{
    QProcess &p = program.process();
    // The exit code is shown only once the process has ended.
    const QString state = p.state() == QProcess::NotRunning
                              ? QStringLiteral("ended with %1").arg(p.exitCode())
                              : QStringLiteral("running");
    const QString windows =
        xdotool({ QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Tarvelo") })
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .join(QLatin1Char(' '));
    return QStringLiteral("the program is %1; windows named Tarvelo: %2")
        .arg(state, windows.isEmpty() ? QStringLiteral("none") : windows)
        .toStdString();
}

} // namespace

std::optional<QString> startShown(TarveloProcess &program, const QStringList &args,
                                  const QStringList &extraEnv)
{
    program.start(args, extraEnv);
    std::optional<QString> window;
    // ADD_FAILURE is non-fatal, so returning nullopt is what keeps the caller from using a window.
    if (!waitUntil(
            [&] {
                window = findWindow(QStringLiteral("Tarvelo"));
                return window && viewable(*window);
            },
            10000)) {
        ADD_FAILURE() << "the main window never appeared: " << whatCameOf(program);
        return std::nullopt;
    }
    // An optional without a value compares unequal to kOpaque, so a missing opacity keeps the wait
    // going.
    if (!waitUntil([&] { return windowOpacity(*window) == kOpaque; }, 5000)) {
        ADD_FAILURE() << "the main window never faded in";
        return std::nullopt;
    }
    return window;
}

} // namespace tarvelo::testing
