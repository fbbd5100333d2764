/*
 * Words for a peer's state and identity, worked out afresh at each call.
 */
#include "ui/widgets/PeerTexts.h"

#include "peer/protocol/PeerNames.h"

namespace pellow::ui {

QString reachabilityWord(bool reachable)
{
    return reachable ? QStringLiteral("Reachable") : QStringLiteral("Waiting");
}

QString peerDetail(const NetworkDevice &peer)
{
    // An id equal to the name but without a known host still falls through to the short identity.
    if (peer.id == peer.name && peer.host)
        return *peer.host;
    return QStringLiteral("ID ") + shortIdentity(peer.id);
}

} // namespace pellow::ui
