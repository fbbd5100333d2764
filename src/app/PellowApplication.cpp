#include "app/PellowApplication.h"

#include "app/LaunchAtLoginDefault.h"

#include <QCoreApplication>

namespace pellow {

namespace {
PellowApplication *instance = nullptr;
} // namespace

PellowApplication::PellowApplication()
    : preferences_(Preferences::defaultFilePath()), linux_(this, QCoreApplication::applicationFilePath()),
      platform_(linux_.platform())
{
    instance = this;
}

PellowApplication::~PellowApplication()
{
    instance = nullptr;
}

PellowApplication &PellowApplication::shared()
{
    return *instance;
}

void PellowApplication::applicationDidFinishLaunching()
{
    registerDefaults(preferences_);
    configureLaunchAtLoginDefault(preferences_, platform_.loginItem);
    core_ = std::make_unique<PellowCore>(platform_, preferences_, workerClient_);
}

} // namespace pellow
