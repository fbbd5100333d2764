#pragma once

#include "core/Clock.h"
#include "peer/protocol/DeviceCommand.h"
#include "peer/tcp/TcpFraming.h"

#include <QObject>

#include <functional>
#include <optional>

namespace pellow {

class StreamSocket;

// One outgoing request over its own TCP connection. Exactly one outcome is
// delivered, on the main thread: the reply, "conn_failed", "no_response" (also
// for a reply longer than TcpFraming::maxMessageSize),
// "bad_cmd: ...", or "timeout" once the time-out passes; the object has
// deleted itself by then. Destroying it earlier delivers nothing. The host is a
// numeric address (never looked up); any other text fails as "conn_failed".
class TcpRequest : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const RequestOutcome &outcome)>;

    TcpRequest(Clock &clock, const QString &host, quint16 port, DeviceCommand command,
               const std::optional<QString> &detail, Clock::Seconds timeout, Completion completion,
               QObject *parent = nullptr);
    ~TcpRequest() override;

private:
    void connected();
    // True once the reply is whole: the request is then finished and gone.
    bool readReply();
    void connectionEnded();
    void failed();
    void timedOut();
    void finish(const RequestOutcome &outcome);

    StreamSocket *socket_;
    DeviceCommand command_;
    QString message_;
    Completion completion_;
    FrameReader reader_;
    ScheduledTask timeout_;
    bool connected_ = false;
    bool finished_ = false;
    bool constructing_ = false;
};

} // namespace pellow
