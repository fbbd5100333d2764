/*
 * An flock on the lock file decides which process is first, and the winner binds the control
 * socket. claim() must come before serve(), which gives the listening descriptor to the socket
 * server and, if the session bus is connected, sets up the bus service with the same handler. A
 * socket that cannot be opened is logged but does not cost the process its claim.
 */
#include "app/SingleInstance.h"

#include "app/ControlSocketServer.h"
#include "app/InstanceBusService.h"
#include "core/Log.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pellow {

namespace {

// Clients beyond it wait, or retry, until a connection is done.
constexpr int kBacklog = 16;

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString text(const std::string &path)
{
    return QFile::decodeName(path.c_str());
}

// A listening socket at path, reachable by this user only.
int listenAt(const std::string &name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The equal case is refused too, to keep a byte for the closing zero: with the 108 bytes of
    // Linux, a name may have 107.
    if (name.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, name.data(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // Whoever held the lock before is gone: the socket file it left is stale.
    ::unlink(name.c_str());
    // bind creates the file under this umask, so group and others have no access from the moment
    // it appears. The umask belongs to the whole process and is put back at once.
    const mode_t previous = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::listen(fd, kBacklog) != 0) {
        // close may change errno, which claim() still reads for its log line.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

} // namespace

SingleInstance::SingleInstance(InstanceChannel channel) : channel_(std::move(channel)) {}

SingleInstance::~SingleInstance()
{
    // The lock is released last, so the next process cannot bind its socket while this one is
    // still unlinking the same path.
    busService_.reset();
    server_.reset();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(channel_.socketPath.c_str());
    }
    // Closing the lock's file releases it.
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

SingleInstance::Claim SingleInstance::claim()
{
    lockFd_ = ::open(channel_.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        problem_ = channel_.lockPath + ": " + std::strerror(errno);
        return Claim::unavailable;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd_);
        lockFd_ = -1;
        return Claim::otherProcess;
    }
    listenFd_ = listenAt(channel_.socketPath);
    if (listenFd_ < 0)
        log::error(log::AppDelegate, "Control socket %{public}s unavailable: %{public}s", text(channel_.socketPath),
                   lastError());
    return Claim::thisProcess;
}

void SingleInstance::serve(Handler handler, const QDBusConnection &sessionBus, Clock &clock)
{
    if (listenFd_ >= 0)
        server_ = std::make_unique<ControlSocketServer>(listenFd_, handler, clock);
    if (sessionBus.isConnected())
        busService_ = std::make_unique<InstanceBusService>(sessionBus, kBusName, kObjectPath, handler);
}

} // namespace pellow
