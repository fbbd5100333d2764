#pragma once

#include "peer/NetworkDevice.h"

#include <QString>
#include <QStringList>

namespace pellow::ui {

// "No devices selected", "1 device selected", "3 devices selected".
QString selectionSummary(qsizetype selectedCount);
// With a saved peer: its name, the reachability word in lower case and its
// detail; else how many peers were found ("Searching" for none).
QString peerSummary(const std::optional<NetworkDevice> &savedPeer, bool reachable, qsizetype discoverableCount);
// "Auto-switch on" or "Auto-switch off".
QString preferencesSummary(bool autoConnect);
// What the saved peer's requests are checked by, a line each: the pairing
// code to compare on both computers for a keyed peer (and whether its key
// was pinned at its first answer), or that a plain peer's requests cannot be verified.
QStringList peerTrustDetail(const NetworkDevice &peer, const std::optional<QString> &comparisonCode);

} // namespace pellow::ui
