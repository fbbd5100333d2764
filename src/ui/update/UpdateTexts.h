#pragma once

#include "app/update/UpdateState.h"

namespace pellow::ui {

// What the update window says in a state.
struct UpdateTexts {
    QString headline;
    QString informative;
    QString closeButton; // "OK", "Later", "Cancel" or "Done"
};

UpdateTexts updateTexts(const UpdateState &state, const QString &currentVersion);

} // namespace pellow::ui
