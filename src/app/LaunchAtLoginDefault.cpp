#include "LaunchAtLoginDefault.h"

#include "platform/LoginItem.h"
#include "core/Preferences.h"
#include "core/Log.h"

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

} // namespace pellow
