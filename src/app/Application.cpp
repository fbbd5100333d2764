#include "ProcessMode.h"

#include "LaunchAtLoginDefault.h"
#include "Preferences.h"
#include "XdgAutostart.h"
#include "core/Log.h"

#include <QCoreApplication>

namespace pellow {

int runApplication(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    log::installHandler();

    Preferences preferences(Preferences::defaultFilePath());
    registerDefaults(preferences);
    XdgAutostart autostart(XdgAutostart::defaultEntryPath(), QCoreApplication::applicationFilePath());
    configureLaunchAtLoginDefault(preferences, autostart);

    app.exec();
    return 0;
}

} // namespace pellow
