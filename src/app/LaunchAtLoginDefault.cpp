#include "LaunchAtLoginDefault.h"

#include "platform/LoginItem.h"
#include "core/Preferences.h"
#include "core/Log.h"

#include <QDir>
#include <QFileInfo>

namespace pellow {

void configureLaunchAtLoginDefault(Preferences &preferences, LoginItem &loginItem)
{
    const QString &key = PreferenceKeys::didConfigureLaunchAtLoginDefault;
    if (preferences.contains(key))
        return;
    if (loginItem.isEnabled()) {
        preferences.setValue(key, true);
        return;
    }
    if (const auto failure = loginItem.registerItem()) {
        log::error(log::AppDelegate, "Launch at login default error: %{public}s", *failure);
        return;
    }
    preferences.setValue(key, true);
}

ExecutableLocations ExecutableLocations::ofThisBuild()
{
    return {QStringLiteral(PELLOW_INSTALLED_BINDIR), QStringLiteral(PELLOW_BUILD_DIR)};
}

bool isInstalledExecutable(const QString &executablePath, const ExecutableLocations &locations)
{
    const QString folder = QFileInfo(executablePath).canonicalPath();
    const QString installed = QFileInfo(locations.installedBinDir).canonicalFilePath();
    if (folder.isEmpty() || folder != installed)
        return false;
    const QString build = QFileInfo(locations.buildDir).canonicalFilePath();
    return build.isEmpty() || (folder != build && !folder.startsWith(build + QLatin1Char('/')));
}

} // namespace pellow
