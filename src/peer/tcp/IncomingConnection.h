#pragma once

#include "core/Clock.h"
#include "peer/IncomingMessage.h"
#include "peer/tcp/PeerAddress.h"
#include "peer/tcp/TcpFraming.h"

#include <QObject>

#include <memory>

namespace pellow {

class StreamSocket;

// One accepted connection: reads the first message, hands it on with a reply
// function, writes the reply and closes. A sender that sends more than
// TcpFraming::maxMessageSize bytes without a delimiter, or a message
// that is not UTF-8, is dropped at once; one with no complete message within
// messageDeadline, or whose message nobody will answer, at the deadline.
class IncomingConnection : public QObject {
    Q_OBJECT
public:
    static constexpr Clock::Seconds messageDeadline{10};

    using MessageHandler = std::function<void(const QString &text, const PeerAddress &source, ReplyFunction reply)>;

    // Takes ownership of the socket; start() begins reading.
    IncomingConnection(StreamSocket *socket, Clock &clock, MessageHandler handler, bool fromSavedPeer,
                       QObject *parent = nullptr);
    ~IncomingConnection() override;

    // Reads what has come with the connection and goes on from the event
    // loop; false when it is already over: then the caller deletes it.
    bool start();
    // No complete message has arrived yet.
    bool isIdle() const { return !reader_.isComplete(); }
    bool isFromSavedPeer() const { return fromSavedPeer_; }
    // Closes now, without an answer.
    void drop() { close(); }

Q_SIGNALS:
    // Emitted once, when the connection closes for whatever reason; the
    // object is deleted later.
    void closed();

private:
    void readAvailable();
    void handleMessage(const QByteArray &bytes);
    void reply(const QString &text);
    void deadlinePassed();
    void close();
    void armDeadline();

    StreamSocket *socket_;
    Clock &clock_;
    Clock::Seconds accepted_;
    MessageHandler handler_;
    FrameReader reader_{TcpFraming::maxMessageSize};
    ScheduledTask deadline_;
    // Held by every copy of the reply function: expired means nobody can answer.
    std::weak_ptr<void> replyToken_;
    bool fromSavedPeer_;
    bool replied_ = false;
    bool closed_ = false;
    bool starting_ = false;
};

} // namespace pellow
