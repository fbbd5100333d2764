#pragma once

#include "support/EventLoopWait.h"

#include "support/DBusTestBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace pellow::test {

inline const QString kLogind = QStringLiteral("org.freedesktop.login1");
inline const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
inline const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
inline const QString kFreedesktopScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
inline const QString kFreedesktopPath = QStringLiteral("/org/freedesktop/ScreenSaver");
inline const QString kGnomeScreenSaver = QStringLiteral("org.gnome.ScreenSaver");
inline const QString kGnomePath = QStringLiteral("/org/gnome/ScreenSaver");
inline const QString kGnomeShellScreenShield = QStringLiteral("org.gnome.Shell.ScreenShield");
inline const QString kMutter = QStringLiteral("org.gnome.Mutter.DisplayConfig");
inline const QString kMutterPath = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
inline QString fixture(const QString &name)
{
    return qEnvironmentVariable("PELLOW_FIXTURES") + QStringLiteral("/desktop/") + name;
}

// Lets everything a mock has sent so far reach this process: a round trip to
// the mock, then the event loop, so a test can assert that nothing more came.
inline void settle(DBusTestBus &bus, const QString &service, const QString &path)
{
    bus.call(service, path, kMockInterface, QStringLiteral("GetCalls"));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

} // namespace pellow::test
