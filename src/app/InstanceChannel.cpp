/*
 * Lets a second process find the running instance through a lock file and talk to it over a Unix
 * socket. ask connects, sends one request line and reads until the stream ends, with a single
 * deadline shared by all these steps and by the retries. isLockHeld tells an instance that is
 * still starting from none at all. parseRequest is the reverse of the line that ask writes.
 */
#include "app/InstanceChannel.h"

#include "core/Utf8Text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pellow {

namespace {

// How long a client waits for an answer, and how much of that it leaves the
// answer to travel: the instance takes up a request no later than the first.
constexpr std::int64_t kAnswerLimitMs = 5000;
// A request made at 20000 names 24000 as its last moment, while the client waits until 25000. An
// answer begun just in time thus has 1000 ms to arrive.
constexpr std::int64_t kTravelMarginMs = 1000;
constexpr int kRetryPauseMs = 50;

// Owns one descriptor and closes it on every way out of a scope. Copying is disabled, as two
// owners would close the same number twice.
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

int remainingMs(std::int64_t deadline)
{
    const std::int64_t left = deadline - InstanceChannel::monotonicMillis();
    // Never negative: poll takes a negative timeout as waiting without limit.
    return left > 0 ? static_cast<int>(left) : 0;
}

bool waitFor(int fd, short events, std::int64_t deadline)
{
    // The timeout is worked out anew after each interruption, so signals cannot stretch the wait
    // past the deadline.
    for (;;) {
        pollfd ready{fd, events, 0};
        const int n = ::poll(&ready, 1, remainingMs(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0;
    }
}

bool sendAll(int fd, const std::string &bytes, std::int64_t deadline)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a connection closed by the other side an error here instead of a
        // SIGPIPE, which by default ends the process. A call may take only part of the bytes,
        // hence the running offset.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

// Everything up to the end of the stream; nothing when the deadline comes first.
std::optional<std::string> readAll(int fd, std::int64_t deadline)
{
    std::string answer;
    for (;;) {
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            answer.append(buffer, static_cast<size_t>(n));
            continue;
        }
        // The end of the stream is the only end mark. A connection closed without a word therefore
        // gives an empty answer, not a failure.
        if (n == 0)
            return answer;
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLIN, deadline))
            continue;
        return std::nullopt;
    }
}

} // namespace

InstanceChannel::InstanceChannel(const std::string &folder)
    : lockPath(folder + "/pellow.lock"), socketPath(folder + "/pellow.socket")
{
}

std::int64_t InstanceChannel::monotonicMillis()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool InstanceChannel::isLockHeld() const
{
    // Opened without O_CREAT, so asking never creates the lock file; a missing file means that no
    // lock is held.
    const Fd fd(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0)
        return false;
    // A shared lock is refused only while someone holds an exclusive one, so two clients that
    // probe at once do not take each other for an instance.
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd.get(), LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

InstanceChannel::Reply InstanceChannel::ask(std::string_view command) const
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte must remain for the closing zero, which the zeroed address supplies. With Linux's
    // 108 bytes, a path of 107 fits and one of 108 does not.
    if (socketPath.size() >= sizeof address.sun_path)
        return {Reply::Outcome::notRunning, {}};
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());

    const std::int64_t deadline = monotonicMillis() + kAnswerLimitMs;
    const std::string request = std::string(command) + ' ' + std::to_string(deadline - kTravelMarginMs) + '\n';
    while (remainingMs(deadline) > 0) {
        // Non-blocking, so that a backlog full of other clients cannot hold
        // this one past its deadline.
        const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (fd.get() < 0)
            break;
        if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            if (!sendAll(fd.get(), request, deadline))
                return {Reply::Outcome::notAnswering, {}};
            const std::optional<std::string> answer = readAll(fd.get(), deadline);
            if (!answer)
                return {Reply::Outcome::notAnswering, {}};
            const std::string text(utf8::trimmed(*answer));
            // A request refused as too late was not carried out, so the caller hears the same as
            // for no answer.
            if (text == kTooLate)
                return {Reply::Outcome::notAnswering, {}};
            return {Reply::Outcome::answered, text};
        }
        // On a non-blocking Unix socket EAGAIN means a full backlog, so somebody is listening and
        // a retry makes sense. With other errors only a held lock justifies one. errno is read
        // first because isLockHeld may change it.
        if (errno != EAGAIN && !isLockHeld())
            return {Reply::Outcome::notRunning, {}};
        // The instance holds the lock but is not listening yet, or is busy.
        ::poll(nullptr, 0, std::min(kRetryPauseMs, remainingMs(deadline)));
    }
    return {Reply::Outcome::notAnswering, {}};
}

InstanceChannel::Request InstanceChannel::parseRequest(std::string_view line)
{
    line = utf8::trimmed(line);
    // The last space separates the moment, so a command may itself contain spaces: "Status 24000"
    // gives "Status" and 24000.
    const size_t space = line.rfind(' ');
    if (space == std::string_view::npos)
        return {std::string(line), std::nullopt};
    const std::string_view moment = line.substr(space + 1);
    std::int64_t giveUpAt = 0;
    const auto [end, error] = std::from_chars(moment.data(), moment.data() + moment.size(), giveUpAt);
    // The number must fill the whole rest of the line and fit 64 bits. "Status 24x" is kept whole
    // as a command without a moment.
    if (error != std::errc() || end != moment.data() + moment.size())
        return {std::string(line), std::nullopt};
    return {std::string(utf8::trimmed(line.substr(0, space))), giveUpAt};
}

} // namespace pellow
