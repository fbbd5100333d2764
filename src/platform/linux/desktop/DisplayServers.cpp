/*
 * Probes for a display server by opening a connection and closing it again at once, using only
 * libxcb, the C library and plain sockets. The two checks are independent, keep no state and take
 * their target from environment variables.
 */
#include "platform/linux/desktop/DisplayServers.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pellow {

bool isXServerReachable()
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    xcb_connection_t *connection = xcb_connect(display, nullptr);
    // xcb_connect returns an object even on failure, so the error must be asked for, and the
    // object is released either way.
    const bool reachable = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return reachable;
}

bool isWaylandCompositorReachable()
{
    if (const char *socket = std::getenv("WAYLAND_SOCKET"); socket && *socket)
        return true;
    const char *name = std::getenv("WAYLAND_DISPLAY");
    std::string path = name && *name ? name : "wayland-0";
    if (path.front() != '/') {
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Keeps one byte for the terminating zero, which the zeroed struct supplies: with the 108
    // bytes Linux has here, a path of 107 fits and one of 108 is refused.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool reachable = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return reachable;
}

} // namespace pellow
