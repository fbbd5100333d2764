#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace pellow::test {

// A private X server for one test, and xdotool typing on it.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();

    bool isRunning() const { return !display_.isEmpty(); }
    // ":N"
    QByteArray display() const { return display_; }

    // Runs xdotool with the arguments on this display; true when it succeeded.
    bool xdotool(const QStringList &arguments) const;

private:
    QProcess server_;
    QByteArray display_;
};

} // namespace pellow::test
