#pragma once

#include <QByteArray>

#include <optional>

// The floor a peer request is measured against: blocking POSIX calls, one
// connection per round trip, on the same kind of listener the peer link
// uses (dual-stack, any address).
class BareTcpServer {
public:
    // The server answers every request with reply.
    explicit BareTcpServer(QByteArray reply);
    ~BareTcpServer();

    // The bound port, or nothing when listening failed.
    std::optional<quint16> port() const { return port_; }

    // Accepts, reads up to the delimiter, answers, closes; until the process ends.
    [[noreturn]] void serve();

private:
    int listenFd_ = -1;
    std::optional<quint16> port_;
    QByteArray reply_;
};

// Connects to the loopback port, sends, reads up to the delimiter, closes;
// false on any failure.
bool bareRoundTrip(quint16 port, const QByteArray &request);
