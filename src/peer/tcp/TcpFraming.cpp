/*
 * Ends each outgoing message with the delimiter, and gathers incoming pieces until one holds it or
 * the limit is passed.
 */
#include "peer/tcp/TcpFraming.h"

namespace pellow {

QByteArray frameMessage(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.append(TcpFraming::delimiter);
    return bytes;
}

bool FrameReader::append(const QByteArray &bytes)
{
    if (complete_ || overLimit_)
        return !overLimit_;
    const qsizetype end = bytes.indexOf(TcpFraming::delimiter);
    if (end >= 0) {
        buffer_.append(bytes.left(end));
        complete_ = true;
    } else {
        buffer_.append(bytes);
    }
    // With the default limit, 65,536 bytes before the delimiter pass and 65,537 are dropped, even
    // when the delimiter has come.
    overLimit_ = buffer_.size() > limit_;
    if (overLimit_) {
        complete_ = false;
        buffer_.clear();
    }
    return !overLimit_;
}

} // namespace pellow
