#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <variant>

namespace pellow {

// One child process with pipes on its three standard streams. The input is
// written and closed while the child runs, and both outputs are drained all
// the while, so no amount of output can block the child. Blocking calls.
class ChildProcess {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    // Each output keeps at most this much; the rest is read and dropped.
    static constexpr qsizetype kOutputLimit = 4 * 1024 * 1024;

    // The error text when the program cannot be started.
    static std::variant<std::unique_ptr<ChildProcess>, QString>
    start(const QString &program, const QStringList &arguments, const QByteArray &input);
    // A child still running is reaped by a thread of its own when it ends.
    ~ChildProcess();

    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Feeds and drains the pipes until the child exits, the deadline passes or
    // the interrupt descriptor (if any) becomes readable; true when it exited.
    bool waitForExit(Deadline deadline, int interruptFd = -1);
    bool isRunning();
    void sendSignal(int signal);

    // The exit status; 128 + the signal for a child ended by a signal.
    int exitStatus() const { return exitStatus_; }
    const QByteArray &standardOutput() const { return output_; }
    const QByteArray &standardError() const { return error_; }

private:
    ChildProcess(int pid, int input, int output, int error, QByteArray pendingInput);
    void markExited(int waitStatus);
    void writeInput();
    void readFrom(int &fd, QByteArray &into);

    int pid_;
    int pidfd_;
    int inputFd_;
    int outputFd_;
    int errorFd_;
    QByteArray pendingInput_;
    qsizetype inputWritten_ = 0;
    QByteArray output_;
    QByteArray error_;
    bool exited_ = false;
    int exitStatus_ = -1;
};

} // namespace pellow
