#pragma once

namespace pellow {

// Whether a display server answers where this session's environment points,
// asked before Qt is started: Qt ends the process when its platform finds none.

// DISPLAY is set and its X server accepts a connection.
bool isXServerReachable();

// A Wayland compositor listens where libwayland looks: WAYLAND_SOCKET, or
// WAYLAND_DISPLAY (wayland-0 by default) as a path or under XDG_RUNTIME_DIR.
bool isWaylandCompositorReachable();

} // namespace pellow
