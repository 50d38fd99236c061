#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tarvelo::testing {

// A D-Bus session bus of the test's own, with nothing on it but what the test puts there
// and, with `Activation::InstalledServices`, the session services installed on the machine,
// started on demand as a desktop's session bus starts them. No other test's names meet this
// one's, and the bus takes what it started along when it ends.
class PrivateBus
{
public:
    enum class Activation { None, InstalledServices };
    explicit PrivateBus(Activation activation = Activation::None);
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool ok() const { return !address_.isEmpty(); }
    QString address() const { return address_; }
    // A new connection of this process to the bus.
    QDBusConnection connect();

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};

// The environment of a program started in a Wayland session whose session bus is `bus`.
QStringList waylandSession(const PrivateBus &bus);

// The desktop portal's global shortcuts as a desktop would offer them (the program
// tests/support/fakeportalservice.cpp), on a bus given by its address. `options` are the
// service's command-line options.
class FakePortal
{
public:
    explicit FakePortal(const QString &busAddress, const QStringList &options = {});
    ~FakePortal();
    FakePortal(const FakePortal &) = delete;
    FakePortal &operator=(const FakePortal &) = delete;

    bool ok() const { return ready_; }
    // The desktop reports a press of the bound shortcut `name`, in the program's session or
    // in the session `session`.
    void activate(const QString &name);
    void activateIn(const QString &session, const QString &name);
    // What the last binding request asked for: "name|description|preferred trigger" each.
    QStringList asked();
    // How many binding requests the program has made.
    int bindings();
    // The handle of the program's last session.
    QString session();
    // Whether the program has closed its session.
    bool closed();

private:
    QDBusMessage call(const QString &method, const QVariantList &args = {});

    QProcess process_;
    std::unique_ptr<QDBusConnection> bus_;
    bool ready_ = false;
};

} // namespace tarvelo::testing
