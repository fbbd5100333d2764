/*
 * Finds out, before Qt starts, whether there is a display to run on and which platform to ask for.
 * forSession probes the X server and the Wayland compositor first, then tests the candidates in
 * QT_QPA_PLATFORM or, when that is empty, lets the two probes decide. A Wayland compositor counts
 * only together with Qt's plugin for it, which hasWaylandPlugin looks for on disk.
 */
#include "app/DisplayChoice.h"

#include "platform/linux/desktop/DisplayServers.h"

#include <QDir>
#include <QLibraryInfo>

namespace pellow {

namespace {

bool hasWaylandPlugin()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files).isEmpty();
}

const QString kNoDisplay = QStringLiteral(
    "pellow: No display was found: Pellow runs in an X11 or Wayland desktop session (DISPLAY or WAYLAND_DISPLAY).\n");

} // namespace

DisplayChoice DisplayChoice::forSession()
{
    const bool x11 = isXServerReachable();
    const bool wayland = isWaylandCompositorReachable();
    const QString requested = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!requested.isEmpty()) {
        // One usable candidate is enough: with "wayland;xcb" and only an X server, the first fails
        // and the second is accepted. The platform stays empty because Qt reads the variable
        // itself.
        for (const QString &platform : requested.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const bool usable = platform.startsWith(QLatin1String("xcb"))       ? x11
                                : platform.startsWith(QLatin1String("wayland")) ? wayland && hasWaylandPlugin()
                                                                                // offscreen, vnc, ...: Qt's own
                                                                                : true;
            if (usable)
                return {true, {}, {}};
        }
        return {false, {}, kNoDisplay};
    }
    const bool waylandUsable = wayland && hasWaylandPlugin();
    if (x11 && waylandUsable)
        return {true, {}, {}};
    // Just one of the two works here, so it is named rather than left to Qt.
    if (x11)
        return {true, QStringLiteral("xcb"), {}};
    if (waylandUsable)
        return {true, QStringLiteral("wayland"), {}};
    if (wayland)
        return {false,
                {},
                QStringLiteral("pellow: No display was found that Pellow can use: the Wayland session needs Qt's "
                               "Wayland platform (the Debian package qt6-wayland).\n")};
    return {false, {}, kNoDisplay};
}

} // namespace pellow
