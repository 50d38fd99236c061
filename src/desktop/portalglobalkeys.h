#pragma once

#include "desktop/globalkeys.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

class QDBusObjectPath;

namespace tarvelo::desktop {

// System-wide shortcuts on a Wayland desktop, through the desktop portal's GlobalShortcuts
// interface on the session bus: the program opens a session with the portal, binds those of
// its shortcuts that the session does not hold yet with the keys it would like, and the
// portal reports their activations, whichever window has the keyboard. The desktop may ask
// the user when shortcuts are bound, and the user may choose other keys; the portal
// remembers the choice by the shortcuts' names, so that a later start has nothing to ask.
class PortalGlobalKeys final : public QObject, public GlobalKeys
{
    Q_OBJECT

public:
    // How long the program waits at start-up for the portal's answer to a request. Binding
    // may show the user a dialog, so this is generous; a portal that has not answered by then
    // counts as having refused, and its session is closed.
    static constexpr std::chrono::milliseconds kAnswerWait { 60000 };

    // The portal on `bus`, or nothing when the bus has no portal that offers global
    // shortcuts.
    static std::unique_ptr<PortalGlobalKeys>
    connect(const QDBusConnection &bus, std::chrono::milliseconds answerWait = kAnswerWait);

    ~PortalGlobalKeys() override;
    PortalGlobalKeys(const PortalGlobalKeys &) = delete;
    PortalGlobalKeys &operator=(const PortalGlobalKeys &) = delete;

    // Opens the session, lists the shortcuts it holds, and binds the combinations it lacks
    // in one request; with all of them held, nothing is bound and the user is not asked. A
    // listed shortcut without keys, and one the binding leaves out of its answer, is refused;
    // when the binding fails, is cancelled or goes unanswered, all it asked for are. A
    // session left without a shortcut is closed again. The session is opened once: later
    // requests are refused.
    std::vector<bool> grab(const std::vector<KeyBinding> &bindings) override;

signals:
    // The awaited request has been answered.
    void answered();

private slots:
    void onResponse(uint response, const QVariantMap &results);
    void onActivated(const QDBusObjectPath &session, const QString &name, qulonglong timestamp,
                     const QVariantMap &options);

private:
    struct Answer
    {
        uint response = 0;
        QVariantMap results;
    };

    PortalGlobalKeys(const QDBusConnection &bus, std::chrono::milliseconds answerWait);

    // Calls a portal method whose result comes later, in the Response signal of a request
    // object, and waits for that signal. Nothing when the call fails or no answer comes in
    // time.
    std::optional<Answer> request(const QString &method, QVariantList args, const QString &token);
    // Opens the session, naming the shortcuts it is for (see grab()).
    bool openSession(const QVariant &shortcuts);
    // Tells a portal that keeps a registry of programs outside a sandbox which program this
    // is; older portals have no registry, and take the program for one without a name.
    void registerProgram();
    void closeSession();
    QString requestPath(const QString &token) const;

    QDBusConnection bus_;
    std::chrono::milliseconds answerWait_;
    QString session_;
    bool sessionTried_ = false;
    // The request whose answer is awaited, and the answer once it has come.
    QString awaited_;
    std::optional<Answer> answer_;
    // The ids of the bound shortcuts, by name.
    QHash<QString, int> ids_;
};

} // namespace tarvelo::desktop
