#include "privatexserver.h"

#include <csignal>
#include <sys/prctl.h>

namespace tarvelo::testing {

PrivateXServer::PrivateXServer()
{
    process_.setStandardErrorFile(QProcess::nullDevice());
    // A test that dies takes its X server along.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Xvfb picks a free display number itself and writes it to the given descriptor once it
    // takes connections.
    process_.start(QStringLiteral("Xvfb"),
                   { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                     QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    if (!process_.waitForReadyRead(10000))
        return;
    const QString number = QString::fromLatin1(process_.readLine()).trimmed();
    if (!number.isEmpty())
        display_ = QStringLiteral(":") + number;
}

PrivateXServer::~PrivateXServer()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(3000))
        kill();
}

void PrivateXServer::kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(5000);
}

} // namespace tarvelo::testing
