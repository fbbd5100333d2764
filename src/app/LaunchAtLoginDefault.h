#pragma once

#include <QString>

namespace pellow {

class LoginItem;
class Preferences;

// Turns launch at login on once, at the first launch.
void configureLaunchAtLoginDefault(Preferences &preferences, LoginItem &loginItem);

// An installed Pellow runs from <prefix>/bin and is named in the list of
// files its installation wrote; a build folder's executable is neither. Only
// an installed one becomes a login item.
bool isInstalledExecutable(const QString &executablePath);

} // namespace pellow
