/*
 * Runs the removal steps in a fixed order, with the installed files last. A failure to remove the
 * login item is logged and the remaining steps still run.
 */
#include "app/Uninstaller.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "peer/trust/IdentityKeyFile.h"
#include "platform/LoginItem.h"
#include "platform/SelfRemoval.h"

#include <QCoreApplication>
#include <QFile>

namespace pellow {

Uninstaller::Uninstaller(Preferences &preferences, LoginItem &loginItem, SelfRemoval &selfRemoval,
                         std::function<void()> quit)
    : preferences_(preferences), loginItem_(loginItem), selfRemoval_(selfRemoval), quit_(std::move(quit))
{
}

QString Uninstaller::applicationIdentifier()
{
    const QString identifier = QCoreApplication::organizationDomain();
    return identifier.isEmpty() ? QString::fromLatin1(kFallbackIdentifier) : identifier;
}

void Uninstaller::uninstall()
{
    const QString identifier = applicationIdentifier();
    log::info(log::Settings, "Uninstalling %{public}s", identifier);
    if (const auto failure = loginItem_.unregisterItem())
        log::error(log::Settings, "Could not remove launch at login: %{public}s", *failure);
    preferences_.removeDomain();
    // The result is ignored, so a key file that does not exist stops nothing. Its path follows
    // from that of the preferences file.
    QFile::remove(identityKeyPath(preferences_.filePath()));
    selfRemoval_.removeStoredData();
    selfRemoval_.resetPermissions(identifier);
    // quit_ is handed over and not called here, which leaves the moment of quitting to this last
    // step.
    selfRemoval_.moveInstalledFilesToTrash(quit_);
}

} // namespace pellow
