#pragma once

#include "app/update/Appcast.h"

#include <QMetaType>

namespace pellow {

// Where the latest check or download stands.
enum class UpdatePhase {
    idle,
    packageManaged, // no feed is built in: the package manager updates Pellow
    checking,
    upToDate,
    checkFailed,     // detail says why
    updateAvailable, // release holds the offer
    downloading,
    downloaded,      // verified, saved at filePath and opened (detail says when it could not be opened)
    downloadFailed,  // nothing arrived intact: detail says why
    downloadRejected // the file did not verify and was never kept: detail says why
};

struct UpdateState {
    UpdatePhase phase = UpdatePhase::idle;
    // The user asked for it (a manual check, or a download from the offer).
    bool userInitiated = false;
    AppcastItem release;
    QString detail;
    QString filePath;

    bool operator==(const UpdateState &) const = default;
};

} // namespace pellow

Q_DECLARE_METATYPE(pellow::UpdateState)
