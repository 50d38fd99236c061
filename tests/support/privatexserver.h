#pragma once

#include <QProcess>
#include <QString>

namespace tarvelo::testing {

// An X server of the test's own (Xvfb, one 1024x768 screen), beside the test desktop's, on a
// free display number that it picks itself. It ends with this, or at once at kill(), as an X
// server that crashes or a session that ends would go.
class PrivateXServer
{
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    // Whether it runs and takes connections.
    bool started() const { return !display_.isEmpty(); }
    // Its name for DISPLAY, e.g. ":151"; empty when it did not start.
    QString display() const { return display_; }
    // Ends it with SIGKILL: its clients lose the connection with nothing said.
    void kill();

private:
    QProcess process_;
    QString display_;
};

} // namespace tarvelo::testing
