#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <array>

namespace tarvelo::testing {

// The global shortcuts of a KDE Plasma session, for real, on a session bus given by its
// address (a PrivateBus that starts installed services): kglobalaccel, which grabs the keys
// on the X display, xdg-desktop-portal-kde, and xdg-desktop-portal, which serves
// org.freedesktop.portal.GlobalShortcuts through the KDE backend. Its settings live in a
// folder of its own for as long as this object does, as a user's would between logins.
class KdeShortcutsPortal
{
public:
    explicit KdeShortcutsPortal(const QString &busAddress);
    ~KdeShortcutsPortal();
    KdeShortcutsPortal(const KdeShortcutsPortal &) = delete;
    KdeShortcutsPortal &operator=(const KdeShortcutsPortal &) = delete;

    // Whether every part came up; `failure()` says which did not, with what it printed.
    bool ok() const { return failure_.isEmpty(); }
    QString failure() const { return failure_; }

    // How many calls of a GlobalShortcuts method ("BindShortcuts", "ListShortcuts") the KDE
    // backend has received so far, as its log tells them.
    int calls(const QString &method) const;

private:
    bool start(QProcess &process, const QString &program, const QString &busName);
    QString logOf(const QString &program) const;

    QString busAddress_;
    QTemporaryDir config_;
    std::array<QProcess, 3> processes_;
    QString failure_;
};

} // namespace tarvelo::testing
