/*
 * Chooses the hotkey backend from the environment it is given. Either sign of Wayland outranks
 * DISPLAY: with WAYLAND_DISPLAY=wayland-0 and DISPLAY=:0, as under Xwayland, the portal is chosen.
 */
#include "platform/linux/hotkey/SessionGlobalHotkey.h"

#include "platform/linux/hotkey/PortalGlobalHotkey.h"
#include "platform/linux/hotkey/X11GlobalHotkey.h"

namespace pellow {

std::unique_ptr<GlobalHotkey> makeSessionGlobalHotkey(const QProcessEnvironment &env, const QDBusConnection &sessionBus)
{
    const bool wayland = !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
                         env.value(QStringLiteral("XDG_SESSION_TYPE")) == QStringLiteral("wayland");
    const QString display = env.value(QStringLiteral("DISPLAY"));
    if (!wayland && !display.isEmpty())
        return std::make_unique<X11GlobalHotkey>(display.toLocal8Bit());
    return std::make_unique<PortalGlobalHotkey>(sessionBus);
}

} // namespace pellow
