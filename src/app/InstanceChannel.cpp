#include "app/InstanceChannel.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace pellow {

namespace {

using Clock = std::chrono::steady_clock;

// How long a start waits for an instance that holds the lock to answer.
constexpr auto kAnswerLimit = std::chrono::seconds(5);
constexpr auto kRetryPause = std::chrono::milliseconds(50);

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// One exchange: the command line out, everything up to the end of the stream back.
std::optional<QByteArray> exchange(int fd, const QByteArray &command, Clock::time_point deadline)
{
    const QByteArray line = command + '\n';
    if (::send(fd, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL) != line.size())
        return std::nullopt;
    QByteArray answer;
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return answer;
        answer.append(buffer, n);
    }
}

} // namespace

InstanceChannel InstanceChannel::forUser()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return {dir + QStringLiteral("/pellow.lock"), dir + QStringLiteral("/pellow.socket")};
}

bool InstanceChannel::isLockHeld() const
{
    const Fd fd(::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd.get(), LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

InstanceChannel::Reply InstanceChannel::ask(const QByteArray &command) const
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return {Reply::Outcome::notRunning, {}};
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));

    const auto deadline = Clock::now() + kAnswerLimit;
    while (Clock::now() < deadline) {
        const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (fd.get() < 0)
            break;
        if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            if (const auto answer = exchange(fd.get(), command, deadline))
                return {Reply::Outcome::answered, answer->trimmed()};
            return {Reply::Outcome::notAnswering, {}};
        }
        if (!isLockHeld())
            return {Reply::Outcome::notRunning, {}};
        // The instance holds the lock but is not listening yet.
        std::this_thread::sleep_for(kRetryPause);
    }
    return {Reply::Outcome::notAnswering, {}};
}

} // namespace pellow
