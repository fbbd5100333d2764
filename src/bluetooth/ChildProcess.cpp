/*
 * Spawns a program with posix_spawn and exchanges data with it over three pipes. start makes the
 * pipes, spawns the child, closes the child's ends and sets its own to non-blocking; waitForExit
 * then loops on poll, draining both outputs, feeding the input and checking for the exit. A
 * descriptor of -1 means closed, and the helpers and the poll loop skip it. The exit is recorded
 * once, in markExited, after which the pid is neither waited for nor signalled. The object's state
 * has no lock.
 */
#include "bluetooth/ChildProcess.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace pellow {

namespace {

// Without a pidfd (old kernels, some sandboxes) the exit is noticed by polling.
constexpr int kExitPollMs = 10;

// The -1 makes a second call harmless; otherwise it could close an unrelated descriptor that had
// been given the same number.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

struct Pipe {
    int read = -1;
    int write = -1;
};

bool makePipe(Pipe &pipe)
{
    int fds[2];
    // Close-on-exec keeps these ends out of other programs: a stray copy of a write end would hold
    // back end of file from its reader. The copies that dup2 makes for the child do not carry the
    // flag.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    pipe = {fds[0], fds[1]};
    return true;
}

// A write to a pipe whose reader is gone raises SIGPIPE, which would end the
// application: block it on this thread for the write and swallow it.
ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size)
{
    sigset_t pipeSet, previous;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
    const ssize_t n = ::write(fd, data, size);
    // The SIGPIPE of this write is pending on this thread and must be taken before the old mask
    // returns, or it would be delivered then. The zero timeout keeps this from blocking when none
    // is pending, as when SIGPIPE is ignored.
    if (n < 0 && errno == EPIPE) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) == -1 && errno == EINTR) {
        }
        errno = EPIPE;
    }
    const int saved = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = saved;
    return n;
}

} // namespace

std::variant<std::unique_ptr<ChildProcess>, QString>
ChildProcess::start(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    Pipe in, out, err;
    // Pipes not reached keep their -1, so the cleanup closes just the opened ends. The error text
    // is taken first because close may change errno.
    if (!makePipe(in) || !makePipe(out) || !makePipe(err)) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        for (int fd : {in.read, in.write, out.read, out.write, err.read, err.write})
            if (fd >= 0)
                ::close(fd);
        return why;
    }

    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> argBytes{path};
    for (const QString &a : arguments)
        argBytes.push_back(a.toLocal8Bit());
    // These pointers lead into argBytes, which must stay unchanged until posix_spawn has returned.
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    // The child starts with default signal handling and nothing blocked,
    // whatever this thread has set up.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The action of these two signals cannot be changed, so they are left out of the reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int result = posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in.read);
    ::close(out.write);
    ::close(err.write);
    // posix_spawn returns the error number instead of setting errno. The child's ends are closed
    // by now on both paths; an output's write end left open here would keep readFrom from seeing
    // end of file.
    if (result != 0) {
        ::close(in.write);
        ::close(out.read);
        ::close(err.read);
        return QString::fromLocal8Bit(std::strerror(result));
    }
    // readFrom and writeInput run until EAGAIN and would hang on blocking pipes. The child's own
    // ends stay blocking.
    for (int fd : {in.write, out.read, err.read})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, in.write, out.read, err.read, input));
}

ChildProcess::ChildProcess(int pid, int input, int output, int error, QByteArray pendingInput)
    : pid_(pid), pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))), inputFd_(input), outputFd_(output),
      errorFd_(error), pendingInput_(std::move(pendingInput))
{
    // Input that fits in the pipe is written and closed here, before any wait. Empty input closes
    // the pipe at once, so the child reads end of file.
    writeInput();
}

ChildProcess::~ChildProcess()
{
    closeFd(inputFd_);
    closeFd(outputFd_);
    closeFd(errorFd_);
    closeFd(pidfd_);
    // isRunning also reaps a child that has already ended, so just a live one needs the thread.
    // The thread takes the pid by value because it outlives this object; without it the ended
    // child would stay a zombie.
    if (isRunning()) {
        const int pid = pid_;
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
            }
        }).detach();
    }
}

// On EAGAIN it returns with the pipe open and resumes from inputWritten_ at the next call.
// Finished input, or an error such as EPIPE, closes the pipe.
void ChildProcess::writeInput()
{
    while (inputFd_ >= 0 && inputWritten_ < pendingInput_.size()) {
        const ssize_t n = writeWithoutSigpipe(inputFd_, pendingInput_.constData() + inputWritten_,
                                              static_cast<size_t>(pendingInput_.size() - inputWritten_));
        if (n > 0)
            inputWritten_ += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno == EAGAIN)
            return;
        else
            break; // the child closed its input
    }
    closeFd(inputFd_);
}

void ChildProcess::readFrom(int &fd, QByteArray &into)
{
    char buffer[65536];
    while (fd >= 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            // Past the limit the reading goes on but nothing is kept: with 4190000 bytes stored, a
            // read of 65536 adds the last 4304 and later reads add 0.
            into.append(buffer, std::min<qsizetype>(n, std::max<qsizetype>(0, kOutputLimit - into.size())));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else {
            closeFd(fd);
        }
    }
}

bool ChildProcess::waitForExit(Deadline deadline, int interruptFd)
{
    while (!exited_) {
        pollfd fds[5];
        nfds_t count = 0;
        auto watch = [&](int fd, short events) {
            if (fd >= 0)
                fds[count++] = pollfd{fd, events, 0};
        };
        watch(outputFd_, POLLIN);
        watch(errorFd_, POLLIN);
        watch(inputFd_, POLLOUT);
        watch(pidfd_, POLLIN);
        // This must stay the last entry, as the check below finds it at fds[count - 1]; closed
        // descriptors are left out, so the other positions shift.
        watch(interruptFd, POLLIN);

        // Rounded up, so that 0.4 ms left waits 1 ms instead of counting as passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        int timeout = static_cast<int>(std::min<long long>(left.count(), 60000));
        if (pidfd_ < 0)
            timeout = std::min(timeout, kExitPollMs);
        if (::poll(fds, count, timeout) < 0 && errno != EINTR)
            break;

        readFrom(outputFd_, output_);
        readFrom(errorFd_, error_);
        writeInput();
        if (!isRunning())
            break;
        // Checked after the exit, so a child that ended in the same round still counts as exited.
        if (interruptFd >= 0 && fds[count - 1].revents != 0)
            break;
    }
    if (!exited_)
        return false;
    // Whatever the child wrote before it ended is in the pipes now. A
    // grandchild may hold them open, so take what is there and stop.
    readFrom(outputFd_, output_);
    readFrom(errorFd_, error_);
    return true;
}

// With WNOHANG, waitpid gives 0 while the child runs and the pid once it has ended, which also
// reaps it. From then on the system may reuse the pid, so exited_ must stop further calls.
bool ChildProcess::isRunning()
{
    if (exited_)
        return false;
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid_, &status, WNOHANG)) == -1 && errno == EINTR) {
    }
    if (r == pid_)
        markExited(status);
    else if (r == -1)
        markExited(-1); // reaped elsewhere: gone all the same
    return !exited_;
}

// A child ended by SIGKILL (9) gets 137, one that returned 3 gets 3, and -1 stands for an unknown
// status.
void ChildProcess::markExited(int waitStatus)
{
    exited_ = true;
    if (waitStatus == -1)
        exitStatus_ = -1;
    else if (WIFEXITED(waitStatus))
        exitStatus_ = WEXITSTATUS(waitStatus);
    else if (WIFSIGNALED(waitStatus))
        exitStatus_ = 128 + WTERMSIG(waitStatus);
    closeFd(pidfd_);
}

void ChildProcess::sendSignal(int signal)
{
    if (!exited_)
        ::kill(pid_, signal);
}

} // namespace pellow
