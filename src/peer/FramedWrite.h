#pragma once

#include <QString>

#include <functional>

class QTcpSocket;

namespace pellow {

// Writes one message and its delimiter on the socket, logs when it has gone
// out (or failed), then runs onSent. Nothing runs if the socket goes first.
void writeFramedMessage(QTcpSocket *socket, const QString &text, std::function<void()> onSent = {});

} // namespace pellow
