#pragma once

#include <QString>

#include <functional>

namespace pellow {

// Sends one reply text back on the channel a request came from. Calls after
// the first, and calls after the channel closed, do nothing.
using ReplyFunction = std::function<void(const QString &reply)>;

// Who sent an incoming request, as far as the transport can tell.
struct IncomingSender {
    // For log lines: the source address.
    QString address;
    // The request provably comes from the saved peer.
    bool isSavedPeer = false;
};

} // namespace pellow
