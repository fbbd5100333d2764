#pragma once

#include "peer/NetworkDevice.h"

#include <QString>

namespace pellow::ui {

// "No devices selected", "1 device selected", "3 devices selected".
QString selectionSummary(qsizetype selectedCount);
// With a saved peer: its name, the reachability word in lower case and its
// detail; else how many peers were found ("Searching" for none).
QString peerSummary(const std::optional<NetworkDevice> &savedPeer, bool reachable, qsizetype discoverableCount);
// "Auto-switch on" or "Auto-switch off".
QString preferencesSummary(bool autoConnect);

} // namespace pellow::ui
