#pragma once

#include <QByteArray>

#include <memory>

// The floor a peer request is measured against: a blocking POSIX client and
// an echoing server thread on loopback, one connection per round trip.
class BareTcpRoundTrip {
public:
    // The server answers every request with reply.
    explicit BareTcpRoundTrip(QByteArray reply);
    ~BareTcpRoundTrip();

    // Connects, sends, reads up to the delimiter, closes; false on any failure.
    bool roundTrip(const QByteArray &request);

private:
    struct Server;
    std::unique_ptr<Server> server_;
};
