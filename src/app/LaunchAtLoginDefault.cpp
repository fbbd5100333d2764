/*
 * Registers the login item by default and tells an installed executable from others. A stored
 * preference key marks the default as settled, so an item that is removed later is not put back.
 */
#include "app/LaunchAtLoginDefault.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "platform/LoginItem.h"
#include "platform/linux/uninstall/InstalledFiles.h"

#include <QDir>
#include <QFileInfo>

namespace pellow {

void configureLaunchAtLoginDefault(Preferences &preferences, LoginItem &loginItem)
{
    const QString &key = PreferenceKeys::didConfigureLaunchAtLoginDefault;
    // The key's presence counts, not its value.
    if (preferences.contains(key))
        return;
    if (loginItem.isEnabled()) {
        preferences.setValue(key, true);
        return;
    }
    if (const auto failure = loginItem.registerItem()) {
        // The key stays unset, so the next call tries again.
        log::error(log::AppDelegate, "Launch at login default error: %{public}s", *failure);
        return;
    }
    preferences.setValue(key, true);
}

bool isInstalledExecutable(const QString &executablePath)
{
    const std::optional<InstalledFiles> installed = InstalledFiles::of(executablePath);
    return installed && installed->paths.contains(QDir::cleanPath(QFileInfo(executablePath).absoluteFilePath()));
}

} // namespace pellow
