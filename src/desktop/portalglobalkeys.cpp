#include "desktop/portalglobalkeys.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace tarvelo::desktop {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// A method call itself returns at once (its answer comes later, in a signal); this only
// bounds a portal that does not answer the call at all.
constexpr int kCallTimeoutMs = 5000;

// One shortcut as the portal takes and reports them: a name and its properties.
struct PortalShortcut
{
    QString name;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &arg, const PortalShortcut &s)
{
    arg.beginStructure();
    arg << s.name << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, PortalShortcut &s)
{
    arg.beginStructure();
    arg >> s.name >> s.properties;
    arg.endStructure();
    return arg;
}

using PortalShortcuts = QList<PortalShortcut>;

// The program's name to the desktop: its desktop entry's, without ".desktop".
const QString kAppId = QStringLiteral("tarvelo");

// The session's token, the same at every start. A handle holds the caller's unique bus name
// as well, so that two copies never share one; but KDE's portal names the shortcuts'
// entry in its key settings after the program and this token, and a token of its own for
// every start would make a new entry each time while the first one kept the keys.
const QString kSessionToken = QStringLiteral("tarvelo_hotkeys");

// Request handles end in a token of the caller's choosing; a random one keeps two requests
// apart.
QString newToken(const char *prefix)
{
    return QString::fromLatin1(prefix) + QString::number(QRandomGenerator::global()->generate());
}

} // namespace

} // namespace tarvelo::desktop

Q_DECLARE_METATYPE(tarvelo::desktop::PortalShortcut)

namespace tarvelo::desktop {

std::unique_ptr<PortalGlobalKeys> PortalGlobalKeys::connect(const QDBusConnection &bus,
                                                            std::chrono::milliseconds answerWait)
{
    if (!bus.isConnected())
        return nullptr;
    // The portal exports the interface only when the desktop has a backend for it.
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    const QDBusMessage reply = QDBusConnection(bus).call(get, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return nullptr;
    return std::unique_ptr<PortalGlobalKeys>(new PortalGlobalKeys(bus, answerWait));
}

PortalGlobalKeys::PortalGlobalKeys(const QDBusConnection &bus, std::chrono::milliseconds answerWait)
    : bus_(bus)
    , answerWait_(answerWait)
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
    // The slot is found by its parameters' type names, which Qt knows only once registered;
    // before any object path has come in, QDBusObjectPath is not.
    qRegisterMetaType<QDBusObjectPath>();
    bus_.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                 SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

PortalGlobalKeys::~PortalGlobalKeys()
{
    bus_.disconnect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                    SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    closeSession();
}

QString PortalGlobalKeys::requestPath(const QString &token) const
{
    // The portal names a request after the caller's unique bus name, without its colon and
    // with dots made underscores, and the caller's token.
    QString sender = bus_.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

std::optional<PortalGlobalKeys::Answer>
PortalGlobalKeys::request(const QString &method, QVariantList args, const QString &token)
{
    // Listen before asking: the answer may come before the call's own reply is read.
    awaited_ = requestPath(token);
    answer_.reset();
    const auto listen = [this](const QString &path) {
        return bus_.connect(kService, path, kRequestInterface, QStringLiteral("Response"), this,
                            SLOT(onResponse(uint, QVariantMap)));
    };
    const auto stopListening = [this](const QString &path) {
        bus_.disconnect(kService, path, kRequestInterface, QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap)));
    };
    listen(awaited_);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(args);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        stopListening(awaited_);
        awaited_.clear();
        return std::nullopt;
    }
    // An older portal may name the request otherwise; its reply says where to listen.
    const QString handle = qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path();
    if (!handle.isEmpty() && handle != awaited_) {
        stopListening(awaited_);
        awaited_ = handle;
        listen(awaited_);
    }

    if (!answer_) {
        // The answer comes as a signal, so the event loop runs while the program waits; at
        // start-up its windows are not shown yet, and only its clock's ticks (the volume
        // display) run meanwhile. The user's input goes to the desktop's dialog, if it shows
        // one. Only the answer, or the time running out, ends the wait.
        QEventLoop wait;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
        QObject::connect(this, &PortalGlobalKeys::answered, &wait, &QEventLoop::quit);
        deadline.start(answerWait_);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    stopListening(awaited_);
    awaited_.clear();
    return std::exchange(answer_, std::nullopt);
}

void PortalGlobalKeys::onResponse(uint response, const QVariantMap &results)
{
    // Only the awaited request's object is listened to, and only while it is awaited.
    if (awaited_.isEmpty() || answer_)
        return;
    answer_ = Answer { response, results };
    emit answered();
}

void PortalGlobalKeys::registerProgram()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.host.portal.Registry"),
        QStringLiteral("Register"));
    call << kAppId << QVariantMap();
    bus_.call(call, QDBus::Block, kCallTimeoutMs); // an error means there is no registry
}

bool PortalGlobalKeys::openSession(const QVariant &shortcuts)
{
    if (sessionTried_)
        return !session_.isEmpty();
    sessionTried_ = true;
    registerProgram();
    const QString token = newToken("tarvelo_create_");
    // The shortcuts go with the session as well as with the binding: KDE's portal (5.27,
    // 6.0) registers only those it is given here, and answers the binding with them.
    const QVariantMap options {
        { QStringLiteral("handle_token"), token },
        { QStringLiteral("session_handle_token"), kSessionToken },
        { QStringLiteral("shortcuts"), shortcuts },
    };
    const std::optional<Answer> answer =
        request(QStringLiteral("CreateSession"), { options }, token);
    if (!answer || answer->response != 0)
        return false;
    // The handle is a text in the answer, though an object path in the protocol's other
    // places; take either.
    const QVariant handle = answer->results.value(QStringLiteral("session_handle"));
    session_ = handle.userType() == qMetaTypeId<QDBusObjectPath>()
                   ? qvariant_cast<QDBusObjectPath>(handle).path()
                   : handle.toString();
    return !session_.isEmpty();
}

void PortalGlobalKeys::closeSession()
{
    if (session_.isEmpty())
        return;
    bus_.send(QDBusMessage::createMethodCall(kService, session_, kSessionInterface,
                                             QStringLiteral("Close")));
    session_.clear();
    ids_.clear();
}

namespace {

// The shortcuts an answer of the portal lists under "shortcuts".
PortalShortcuts listedShortcuts(const QVariantMap &results)
{
    PortalShortcuts listed;
    const QVariant value = results.value(QStringLiteral("shortcuts"));
    if (value.canConvert<QDBusArgument>())
        qvariant_cast<QDBusArgument>(value) >> listed;
    return listed;
}

const PortalShortcut *findShortcut(const PortalShortcuts &shortcuts, const QString &name)
{
    const auto it = std::find_if(shortcuts.begin(), shortcuts.end(),
                                 [&](const PortalShortcut &s) { return s.name == name; });
    return it == shortcuts.end() ? nullptr : &*it;
}

// Whether a shortcut the portal lists has keys. A desktop that could not give it the keys
// asked for (another program holds them), or whose user took them away, lists it with an
// empty trigger; one that says nothing about its trigger is taken at its word.
bool hasTrigger(const PortalShortcut &s)
{
    const auto it = s.properties.constFind(QStringLiteral("trigger_description"));
    return it == s.properties.constEnd() || !it->toString().isEmpty();
}

} // namespace

std::vector<bool> PortalGlobalKeys::grab(const std::vector<KeyBinding> &bindings)
{
    std::vector<bool> taken(bindings.size(), false);
    if (bindings.empty() || !ids_.isEmpty())
        return taken;

    PortalShortcuts shortcuts;
    for (const KeyBinding &b : bindings) {
        QVariantMap properties { { QStringLiteral("description"), b.description } };
        if (!b.trigger.isEmpty())
            properties.insert(QStringLiteral("preferred_trigger"), b.trigger);
        shortcuts.append({ b.name, properties });
    }
    if (!openSession(QVariant::fromValue(shortcuts)))
        return taken;

    // The session may hold the shortcuts already: the portal remembers those the user
    // granted at an earlier start, and KDE's registers those given with the session. Only
    // the missing ones are bound, so that a desktop that asks the user (KDE's opens its
    // shortcut settings at every binding) asks when there is something to ask. A portal
    // that cannot list them has them all bound.
    PortalShortcuts listed;
    const QString listToken = newToken("tarvelo_list_");
    const std::optional<Answer> list =
        request(QStringLiteral("ListShortcuts"),
                { QVariant::fromValue(QDBusObjectPath(session_)),
                  QVariantMap { { QStringLiteral("handle_token"), listToken } } },
                listToken);
    if (list && list->response == 0)
        listed = listedShortcuts(list->results);
    PortalShortcuts missing;
    for (const PortalShortcut &s : shortcuts) {
        if (!findShortcut(listed, s.name))
            missing.append(s);
    }

    PortalShortcuts bound;
    if (!missing.isEmpty()) {
        const QString bindToken = newToken("tarvelo_bind_");
        const std::optional<Answer> answer =
            request(QStringLiteral("BindShortcuts"),
                    { QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(missing),
                      QString(), QVariantMap { { QStringLiteral("handle_token"), bindToken } } },
                    bindToken);
        // The shortcuts the answer lists are bound; the user may have left some out.
        if (answer && answer->response == 0)
            bound = listedShortcuts(answer->results);
    }

    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const QString &name = bindings[i].name;
        const PortalShortcut *had = findShortcut(listed, name);
        const PortalShortcut *got = had ? had : findShortcut(bound, name);
        const bool isBound = got && hasTrigger(*got);
        if (isBound && !ids_.contains(name)) {
            ids_.insert(name, bindings[i].id);
            taken[i] = true;
        }
    }
    // A session without a bound shortcut is of no use.
    if (ids_.isEmpty())
        closeSession();
    return taken;
}

void PortalGlobalKeys::onActivated(const QDBusObjectPath &session, const QString &name, qulonglong,
                                   const QVariantMap &)
{
    if (session_.isEmpty() || session.path() != session_)
        return;
    const int id = ids_.value(name);
    if (id != 0 && pressed)
        pressed(id);
}

std::unique_ptr<GlobalKeys> makePortalGlobalKeys()
{
    return PortalGlobalKeys::connect(QDBusConnection::sessionBus());
}

} // namespace tarvelo::desktop
