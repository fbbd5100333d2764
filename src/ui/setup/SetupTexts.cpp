/*
 * Builds the short texts of the settings page from plain values, without keeping state or reading
 * the model, so the same arguments give the same wording.
 */
#include "ui/setup/SetupTexts.h"

#include "ui/widgets/PeerTexts.h"

namespace pellow::ui {

QString selectionSummary(qsizetype selectedCount)
{
    if (selectedCount == 0)
        return QStringLiteral("No devices selected");
    if (selectedCount == 1)
        return QStringLiteral("1 device selected");
    return QString::number(selectedCount) + QStringLiteral(" devices selected");
}

QString peerSummary(const std::optional<NetworkDevice> &savedPeer, bool reachable, qsizetype discoverableCount)
{
    // A saved peer takes precedence, and the number of peers found is then ignored.
    if (savedPeer)
        return savedPeer->name + QStringLiteral(", ") + reachabilityWord(reachable).toLower() + QStringLiteral(", ") +
               peerDetail(*savedPeer);
    if (discoverableCount == 0)
        return QStringLiteral("Searching");
    if (discoverableCount == 1)
        return QStringLiteral("1 Mac found");
    return QString::number(discoverableCount) + QStringLiteral(" Macs found");
}

QString preferencesSummary(bool autoConnect)
{
    return autoConnect ? QStringLiteral("Auto-switch on") : QStringLiteral("Auto-switch off");
}

QStringList peerTrustDetail(const NetworkDevice &peer, const std::optional<QString> &comparisonCode)
{
    // A keyed peer without a comparison code gets the same line as a plain one, because there is
    // nothing to compare. The early return also makes it valid to dereference the code below.
    if (!peer.isKeyed() || !comparisonCode)
        return {QStringLiteral("Its requests cannot be verified")};
    QStringList lines{QStringLiteral("Pairing code ") + *comparisonCode};
    if (peer.keyPinnedAtFirstAnswer)
        lines.append(QStringLiteral("Key pinned at its first answer"));
    return lines;
}

} // namespace pellow::ui
