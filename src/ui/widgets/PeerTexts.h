#pragma once

#include "peer/NetworkDevice.h"

#include <QString>

namespace pellow::ui {

// How every page names the saved peer's state and the peer itself.

// "Reachable" or "Waiting".
QString reachabilityWord(bool reachable);
// The peer's host where its id is its name and a host is known, else "ID "
// and its short identity.
QString peerDetail(const NetworkDevice &peer);

} // namespace pellow::ui
