#pragma once

#include "peer/NetworkDevice.h"

#include <QString>

namespace pellow {

// "No devices selected", "1 device selected", "3 devices selected".
QString selectionSummary(qsizetype selectedCount);
// With a saved peer: its name, the reachability word in lower case and its
// detail; else how many peers were found ("Searching" for none).
QString peerSummary(const std::optional<NetworkDevice> &savedPeer, bool reachable, qsizetype discoverableCount);
// "Auto-switch on" or "Auto-switch off".
QString preferencesSummary(bool autoConnect);
// "Reachable" or "Waiting".
QString reachabilityWord(bool reachable);
// The peer's host where its id is its name and a host is known, else "ID "
// and its short identity.
QString peerDetail(const NetworkDevice &peer);

} // namespace pellow
