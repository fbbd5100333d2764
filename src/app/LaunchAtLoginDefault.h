#pragma once

#include <QString>

namespace pellow {

class LoginItem;
class Preferences;

// Turns launch at login on once, at the first launch.
void configureLaunchAtLoginDefault(Preferences &preferences, LoginItem &loginItem);

// Where this build's executable is installed and where it was built, both
// fixed when it was configured.
struct ExecutableLocations {
    QString installedBinDir;
    QString buildDir;

    static ExecutableLocations ofThisBuild();
};

// An installed Pellow runs from the install folder (links followed), and
// never from inside a build folder: only such a one becomes a login item.
bool isInstalledExecutable(const QString &executablePath, const ExecutableLocations &locations);

} // namespace pellow
