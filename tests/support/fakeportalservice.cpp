// A desktop portal with the GlobalShortcuts interface and nothing else, for tests: it owns
// org.freedesktop.portal.Desktop on the session bus it is given and answers as a desktop
// would, in the way its options say. A control interface lets a test press a bound shortcut
// and read what the program asked for.
//
//   fake_portal_service [--no-global-shortcuts] [--bind=grant|cancel|silent|kde]
//                       [--refuse=NAME]... [--held=NAME]... [--held-without-keys=NAME]...
//
// --held names a shortcut the session holds from an earlier start, with its keys, and
// --held-without-keys one it holds with none (the user took them away, or another program
// has them); ListShortcuts lists both. With --bind=kde the session holds what it was
// created with, as KDE's portal (5.27, 6.0) registers the shortcuts given with the session.
//
// It writes "ready" on standard output once it owns the name, and ends when its standard
// input closes.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kControl = QStringLiteral("io.github.tarvelo.test.FakePortal");

struct Shortcut
{
    QString name;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &arg, const Shortcut &s)
{
    arg.beginStructure();
    arg << s.name << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, Shortcut &s)
{
    arg.beginStructure();
    arg >> s.name >> s.properties;
    arg.endStructure();
    return arg;
}

} // namespace

Q_DECLARE_METATYPE(Shortcut)

namespace {

struct Options
{
    bool globalShortcuts = true;
    QString bind = QStringLiteral("grant");
    QStringList refused;
    QStringList held;
    QStringList heldWithoutKeys;
};

class FakePortal final : public QDBusVirtualObject
{
public:
    explicit FakePortal(Options options)
        : options_(std::move(options))
    {}

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &m, const QDBusConnection &bus) override
    {
        QDBusConnection c(bus);
        const QString iface = m.interface();
        const QString member = m.member();
        if (iface == QLatin1String("org.freedesktop.DBus.Properties") &&
            member == QLatin1String("Get")) {
            if (!options_.globalShortcuts || m.arguments().value(0).toString() != kShortcuts) {
                c.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                          QStringLiteral("No such interface")));
            } else {
                c.send(m.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            }
            return true;
        }
        if (iface == kShortcuts && options_.globalShortcuts && m.path() == kPath) {
            if (member == QLatin1String("CreateSession"))
                return createSession(m, c);
            if (member == QLatin1String("ListShortcuts"))
                return listShortcuts(m, c);
            if (member == QLatin1String("BindShortcuts"))
                return bindShortcuts(m, c);
        }
        if (iface == QLatin1String("org.freedesktop.portal.Session") &&
            member == QLatin1String("Close") && m.path() == session_) {
            closed_ = true;
            c.send(m.createReply());
            return true;
        }
        if (iface == kControl)
            return control(m, c);
        return false;
    }

private:
    static QString senderPart(const QDBusMessage &m)
    {
        QString s = m.service();
        s.remove(0, 1);
        s.replace(QLatin1Char('.'), QLatin1Char('_'));
        return s;
    }

    static QString handle(const QDBusMessage &m, const char *kind, const QVariantMap &options,
                          const QString &tokenKey)
    {
        return kPath + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('/') + senderPart(m) +
               QLatin1Char('/') + options.value(tokenKey).toString();
    }

    // Answers the call with its request handle, then the request from the event loop, as a
    // portal does.
    static void answerLater(const QDBusMessage &m, QDBusConnection c, const QString &request,
                            uint response, const QVariantMap &results)
    {
        c.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QTimer::singleShot(20, [c, request, response, results]() mutable {
            QDBusMessage signal = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"));
            signal << response << results;
            c.send(signal);
        });
    }

    bool createSession(const QDBusMessage &m, QDBusConnection c)
    {
        const QVariantMap options = qdbus_cast<QVariantMap>(m.arguments().value(0));
        session_ = handle(m, "session", options, QStringLiteral("session_handle_token"));
        created_ = qdbus_cast<QList<Shortcut>>(options.value(QStringLiteral("shortcuts")));
        closed_ = false;
        answerLater(m, c, handle(m, "request", options, QStringLiteral("handle_token")), 0,
                    { { QStringLiteral("session_handle"), session_ } });
        return true;
    }

    // One shortcut as the portal reports it, with the keys that trigger it.
    static Shortcut described(const Shortcut &s, const QString &trigger)
    {
        return { s.name,
                 { { QStringLiteral("description"),
                     s.properties.value(QStringLiteral("description")) },
                   { QStringLiteral("trigger_description"), trigger } } };
    }

    static QString preferredTrigger(const Shortcut &s)
    {
        return s.properties.value(QStringLiteral("preferred_trigger")).toString();
    }

    bool listShortcuts(const QDBusMessage &m, QDBusConnection c)
    {
        const QList<QVariant> args = m.arguments();
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(1));
        if (qvariant_cast<QDBusObjectPath>(args.value(0)).path() != session_) {
            c.send(m.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                      QStringLiteral("No such session")));
            return true;
        }
        QList<Shortcut> listed;
        for (const Shortcut &s : created_) {
            if (options_.bind == QLatin1String("kde") || options_.held.contains(s.name))
                listed.append(described(s, preferredTrigger(s)));
            else if (options_.heldWithoutKeys.contains(s.name))
                listed.append(described(s, QString()));
        }
        answerLater(m, c, handle(m, "request", options, QStringLiteral("handle_token")), 0,
                    { { QStringLiteral("shortcuts"), QVariant::fromValue(listed) } });
        return true;
    }

    bool bindShortcuts(const QDBusMessage &m, QDBusConnection c)
    {
        ++bindings_;
        const QList<QVariant> args = m.arguments();
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
        const QString request = handle(m, "request", options, QStringLiteral("handle_token"));
        // KDE's portal (5.27, 6.0) binds the shortcuts given with the session, not these.
        const QList<Shortcut> asked = options_.bind == QLatin1String("kde")
                                          ? created_
                                          : qdbus_cast<QList<Shortcut>>(args.value(1));
        asked_.clear();
        QList<Shortcut> bound;
        for (const Shortcut &s : asked) {
            const QString trigger = preferredTrigger(s);
            asked_ << s.name + QLatin1Char('|') +
                          s.properties.value(QStringLiteral("description")).toString() +
                          QLatin1Char('|') + trigger;
            if (!options_.refused.contains(s.name))
                bound.append(described(s, trigger));
        }
        if (qvariant_cast<QDBusObjectPath>(args.value(0)).path() != session_) {
            c.send(m.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                      QStringLiteral("No such session")));
            return true;
        }
        if (options_.bind == QLatin1String("silent")) {
            c.send(m.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            return true;
        }
        if (options_.bind == QLatin1String("cancel")) {
            answerLater(m, c, request, 1, {});
            return true;
        }
        answerLater(m, c, request, 0,
                    { { QStringLiteral("shortcuts"), QVariant::fromValue(bound) } });
        return true;
    }

    bool control(const QDBusMessage &m, QDBusConnection c)
    {
        const QString member = m.member();
        if (member == QLatin1String("Activate") || member == QLatin1String("ActivateIn")) {
            // Activate(s name) in the current session; ActivateIn(s session, s name) in any.
            const bool in = member == QLatin1String("ActivateIn");
            const QString session = in ? m.arguments().value(0).toString() : session_;
            const QString name = m.arguments().value(in ? 1 : 0).toString();
            QDBusMessage signal =
                QDBusMessage::createSignal(kPath, kShortcuts, QStringLiteral("Activated"));
            signal << QVariant::fromValue(QDBusObjectPath(session)) << name
                   << qulonglong(QDateTime::currentMSecsSinceEpoch()) << QVariantMap();
            c.send(signal);
            c.send(m.createReply());
            return true;
        }
        if (member == QLatin1String("Asked")) {
            c.send(m.createReply(asked_));
            return true;
        }
        if (member == QLatin1String("Bindings")) {
            c.send(m.createReply(bindings_));
            return true;
        }
        if (member == QLatin1String("Session")) {
            c.send(m.createReply(session_));
            return true;
        }
        if (member == QLatin1String("Closed")) {
            c.send(m.createReply(closed_));
            return true;
        }
        return false;
    }

    Options options_;
    QString session_;
    QList<Shortcut> created_; // the shortcuts given with the session
    bool closed_ = false;
    QStringList asked_;
    int bindings_ = 0; // BindShortcuts calls so far
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();

    Options options;
    for (const QString &arg : QCoreApplication::arguments().mid(1)) {
        if (arg == QLatin1String("--no-global-shortcuts"))
            options.globalShortcuts = false;
        else if (arg.startsWith(QLatin1String("--bind=")))
            options.bind = arg.mid(7);
        else if (arg.startsWith(QLatin1String("--refuse=")))
            options.refused << arg.mid(9);
        else if (arg.startsWith(QLatin1String("--held=")))
            options.held << arg.mid(7);
        else if (arg.startsWith(QLatin1String("--held-without-keys=")))
            options.heldWithoutKeys << arg.mid(20);
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    FakePortal portal(options);
    if (!bus.registerVirtualObject(kPath, &portal, QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "fake portal: cannot take the bus name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
