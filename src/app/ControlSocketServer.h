#pragma once

#include "core/Clock.h"

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace pellow {

// Answers the control socket: one request line per connection from a process
// of this user, one answer, then the connection is closed. A request taken up
// after its client gave up on it, or whose client has left, is not carried
// out. At most kMaxConnections are open at once; the rest wait in the
// backlog. A client that sends no line within kIdleLimit is let go. Out of
// descriptors, it pauses accepting for kAcceptPause instead of waking for the
// same ready socket without end.
class ControlSocketServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QByteArray(const QByteArray &command)>;

    static constexpr int kMaxConnections = 32;
    static constexpr Clock::Seconds kIdleLimit{5};
    static constexpr Clock::Seconds kAcceptPause{0.5};

    // listeningFd stays the caller's.
    ControlSocketServer(int listeningFd, Handler handler, Clock &clock, QObject *parent = nullptr);
    ~ControlSocketServer() override;

private:
    class Connection;

    void acceptConnections();
    void connectionClosed();
    void pauseAccepting();

    int listeningFd_;
    Handler handler_;
    Clock &clock_;
    QSocketNotifier *notifier_;
    ScheduledTask resume_;
    int open_ = 0;
    bool paused_ = false;
    bool shortageLogged_ = false;
};

} // namespace pellow
