#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace pellow {

// Answers the control socket: one command line per connection from a process
// of this user, one answer, then the connection is closed.
class ControlSocketServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QByteArray(const QByteArray &command)>;

    // listeningFd stays the caller's.
    ControlSocketServer(int listeningFd, Handler handler, QObject *parent = nullptr);
    ~ControlSocketServer() override;

private:
    class Connection;

    void acceptConnections();

    int listeningFd_;
    Handler handler_;
    QSocketNotifier *notifier_;
};

} // namespace pellow
