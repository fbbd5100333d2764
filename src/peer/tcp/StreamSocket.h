#pragma once

#include "peer/tcp/PeerAddress.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace pellow {

// One TCP connection on a non-blocking socket, driven by the event loop.
// Reads are taken in as they arrive (up to the read buffer size), writes go
// out as the system takes them. No call ever blocks.
class StreamSocket : public QObject {
    Q_OBJECT
public:
    enum class Error {
        // The peer closed or reset the connection.
        RemoteClosed,
        // Anything else: refused, unreachable, a bad address, a failed call.
        Other,
    };

    // Unconnected; connectToHost() starts it.
    explicit StreamSocket(QObject *parent = nullptr);
    // An accepted connection; takes ownership of the descriptor. Nothing is
    // read before the first readArrived(), which then watches for more.
    StreamSocket(int descriptor, const PeerAddress &peer, QObject *parent = nullptr);
    ~StreamSocket() override;

    // Starts connecting to a numeric address. errorOccurred() follows from
    // the event loop, never from inside this call; so does connected(),
    // except when the connection is made at once (as on loopback): then it
    // comes from inside, so that the first write leaves without a wait.
    void connectToHost(const QString &host, quint16 port);
    // Takes in what has already arrived, as the event loop would report it,
    // and from then on watches for more.
    void readArrived() { readNotified(); }

    PeerAddress peerAddress() const { return peer_; }
    // The system's descriptor of the connection; -1 once closed.
    int descriptor() const { return descriptor_; }
    // The most bytes taken in ahead of read(); 0 means no limit.
    void setReadBufferSize(qint64 size);
    qint64 bytesAvailable() const { return readBuffer_.size(); }
    QByteArray read(qint64 maxSize);

    // Sends what the system takes now (bytesWritten() may come from inside
    // this call) and the rest as it takes it; false when not connected.
    bool write(const QByteArray &bytes);
    // Hands what is queued to the system now rather than on the next turn.
    void flush();
    // Closes once everything queued has gone out, then emits disconnected().
    void disconnectFromHost();
    // Closes now; what is queued is dropped and nothing is emitted.
    void abort();

    QString errorString() const { return errorString_; }

Q_SIGNALS:
    void connected();
    void readyRead();
    void bytesWritten(qint64 bytes);
    // On the peer's close: errorOccurred(RemoteClosed), then disconnected().
    // What was read before stays readable.
    void disconnected();
    void errorOccurred(pellow::StreamSocket::Error error);

private:
    enum class State { Unconnected, Connecting, Connected, Closing };

    void watchWrites(bool on);
    void readNotified();
    void writeNotified();
    void finishConnecting();
    void sendQueued();
    void updateReadNotifier();
    void fail(Error error, const QString &text);
    // A failure before connecting, reported from the event loop.
    void failLater(const QString &text);
    void closeDescriptor();

    int descriptor_ = -1;
    State state_ = State::Unconnected;
    PeerAddress peer_;
    QSocketNotifier *readNotifier_ = nullptr;
    QSocketNotifier *writeNotifier_ = nullptr;
    QByteArray readBuffer_;
    qint64 readBufferSize_ = 0;
    QByteArray writeBuffer_;
    QString errorString_;
    bool failurePending_ = false;
    // Accepted connections are read first by readArrived().
    bool watchingReads_ = true;
    bool delivering_ = false;
};

// The system's text for an errno value.
QString systemErrorText(int error);

} // namespace pellow
