#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pellow {

namespace TcpFraming {
// Ends every message on the wire.
inline constexpr char delimiter = '\0';
// The most one read takes from a socket.
inline constexpr qint64 maxReadSize = 65536;
// The most a message may hold before its delimiter, a request and a reply alike.
inline constexpr qsizetype maxMessageSize = 64 * 1024;
} // namespace TcpFraming

// The UTF-8 bytes of a message followed by the delimiter.
QByteArray frameMessage(const QString &text);

// Collects received bytes until the first delimiter; bytes after it are ignored.
class FrameReader {
public:
    // limit: the most bytes held without a delimiter.
    explicit FrameReader(qsizetype limit = TcpFraming::maxMessageSize) : limit_(limit) {}

    // Adds received bytes; false once the buffer holds more than the limit
    // without a delimiter.
    bool append(const QByteArray &bytes);

    bool isComplete() const { return complete_; }
    bool isOverLimit() const { return overLimit_; }
    // The bytes before the delimiter, once complete.
    QByteArray message() const { return complete_ ? buffer_ : QByteArray(); }
    // Everything kept so far (the message alone once complete).
    const QByteArray &buffered() const { return buffer_; }

private:
    QByteArray buffer_;
    qsizetype limit_;
    bool complete_ = false;
    bool overLimit_ = false;
};

} // namespace pellow
