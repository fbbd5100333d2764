#pragma once

#include "platform/GlobalHotkey.h"

#include <QDBusConnection>
#include <QProcessEnvironment>

#include <memory>

namespace pellow {

// The hotkey service of the desktop session described by env: the desktop
// portal on Wayland (an X grab there would only see keys typed into X
// windows), an X grab on an X display, else the portal, which reports when it
// has no global shortcuts either.
std::unique_ptr<GlobalHotkey> makeSessionGlobalHotkey(const QProcessEnvironment &env,
                                                      const QDBusConnection &sessionBus);

} // namespace pellow
