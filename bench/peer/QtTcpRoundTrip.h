#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

#include <optional>

// The same exchange on Qt's sockets alone, driven as the peer link drives
// them (event loop, buffered QTcpSocket, QTcpServer on any address) but with
// no Pellow code: what lies between it and the bare figure is Qt's, what
// lies between it and the peer link's is ours.
class QtTcpServer : public QObject {
public:
    // The server answers every request with reply.
    explicit QtTcpServer(QByteArray reply);

    // The bound port, or nothing when listening failed.
    std::optional<quint16> port() const;

private:
    void accept();

    QTcpServer server_;
    QByteArray reply_;
};

// Connects to the loopback port on a QTcpSocket, sends, reads up to the
// delimiter and closes, on a local event loop; false on any failure.
bool qtRoundTrip(quint16 port, const QByteArray &request);
