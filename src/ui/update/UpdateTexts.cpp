/*
 * Turns an update state into the window's headline, explanation and close button label, without
 * keeping anything between calls. The phase picks the sentences; the state fills in the version,
 * the detail or the file path. The close label follows what closing means: "Cancel" while work
 * runs, "Later" for an offer, "Done" after a download and "OK" for the other outcomes.
 */
#include "ui/update/UpdateTexts.h"

#include <QDir>

namespace pellow::ui {

UpdateTexts updateTexts(const UpdateState &state, const QString &currentVersion)
{
    const QString version = state.release.shortVersion;
    const QString ok = QStringLiteral("OK");
    switch (state.phase) {
    case UpdatePhase::idle:
        // Idle has nothing to say and falls out to the empty texts at the end.
        break;
    case UpdatePhase::packageManaged:
        return {QStringLiteral("Updates come from your package manager"),
                QStringLiteral("Pellow was installed with your system's software. Your package manager "
                               "(Software, Discover or apt) brings its new versions with the system's updates."),
                ok};
    case UpdatePhase::checking:
        return {QStringLiteral("Checking for Updates…"), {}, QStringLiteral("Cancel")};
    case UpdatePhase::upToDate:
        return {QStringLiteral("You're up to date"),
                QStringLiteral("Pellow %1 is the newest version available.").arg(currentVersion), ok};
    case UpdatePhase::checkFailed:
        return {QStringLiteral("Pellow could not check for updates"), state.detail, ok};
    case UpdatePhase::updateAvailable:
        // With release 1.3 and current version 1.2 this reads "Pellow 1.3 is available" and "You
        // have 1.2."
        return {QStringLiteral("Pellow %1 is available").arg(version),
                QStringLiteral("You have %1. Pellow checks the download before your system's installer "
                               "opens it.")
                    .arg(currentVersion),
                QStringLiteral("Later")};
    case UpdatePhase::downloading:
        return {QStringLiteral("Downloading Pellow %1…").arg(version), {}, QStringLiteral("Cancel")};
    case UpdatePhase::downloaded: {
        const QString where = QDir::toNativeSeparators(state.filePath);
        // An empty detail selects the text that says the installer is open. Otherwise the detail
        // stands as a sentence of its own before the request to open the file by hand. Passing the
        // path and the detail to one arg() call fills both in a single pass, so a "%2" within the
        // path is not replaced.
        return {QStringLiteral("Pellow %1 is downloaded").arg(version),
                state.detail.isEmpty()
                    ? QStringLiteral("Its signature is Pellow's own. It is saved as %1 and open in your "
                                     "system's installer.")
                          .arg(where)
                    : QStringLiteral("Its signature is Pellow's own. It is saved as %1. %2 Open it to install it.")
                          .arg(where, state.detail),
                QStringLiteral("Done")};
    }
    case UpdatePhase::downloadFailed:
        return {QStringLiteral("The download did not finish"), state.detail, ok};
    case UpdatePhase::downloadRejected:
        // The detail comes first here, so it has to read as a full sentence.
        return {QStringLiteral("The download was deleted"),
                QStringLiteral("%1 Pellow did not open it.").arg(state.detail), ok};
    }
    return {};
}

} // namespace pellow::ui
