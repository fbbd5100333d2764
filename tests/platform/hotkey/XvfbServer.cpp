/*
 * Runs an Xvfb process for as long as the object lives and sends it input through xdotool. The
 * constructor blocks until the server has reported its display number; display_ stays empty if
 * that fails, and isRunning() reads just that. The destructor ends the process.
 */
#include "XvfbServer.h"

#include <QDeadlineTimer>

namespace pellow::test {

XvfbServer::XvfbServer()
{
    // Xvfb picks a free display and writes its number to the given descriptor.
    server_.setProgram(QStringLiteral("Xvfb"));
    server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("640x480x24")});
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start();
    if (!server_.waitForStarted(5000))
        return;
    QDeadlineTimer deadline(15000);
    QByteArray out;
    while (!deadline.hasExpired() && !out.contains('\n') && server_.state() == QProcess::Running) {
        server_.waitForReadyRead(100);
        out += server_.readAllStandardOutput();
    }
    // Only a complete line counts, since a read may stop in the middle of the number; "99\n"
    // becomes ":99".
    if (out.contains('\n'))
        display_ = ':' + out.trimmed();
}

XvfbServer::~XvfbServer()
{
    server_.terminate();
    if (!server_.waitForFinished(3000))
        server_.kill();
    server_.waitForFinished(1000);
}

bool XvfbServer::xdotool(const QStringList &arguments) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DISPLAY is set for the child alone, so this process's own environment stays as it was.
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace pellow::test
