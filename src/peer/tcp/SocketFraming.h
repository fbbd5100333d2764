#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace pellow {

class StreamSocket;

// What has arrived on the socket, at most TcpFraming::maxReadSize bytes.
QByteArray readArrivedBytes(StreamSocket &socket);

// Writes one message and its delimiter on the socket, logs when it has gone
// out (or failed), then runs onSent. Nothing runs if the socket goes first.
void writeFramedMessage(StreamSocket *socket, const QString &text, std::function<void()> onSent = {});

} // namespace pellow
