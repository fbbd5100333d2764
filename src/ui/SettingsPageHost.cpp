/*
 * Gives the popover a factory that builds a setup page and wires its two signals: finishing hides
 * the settings, and a confirmed uninstall runs the caller's callback.
 */
#include "ui/SettingsPageHost.h"

#include "ui/popover/MenuPopoverView.h"
#include "ui/setup/SetupView.h"

namespace pellow::ui {

void hostSettingsPage(MenuPopoverView &view, SettingsPageParts parts)
{
    // The lambda keeps its own copy of parts, but the stores in it are references and must outlive
    // the factory.
    view.setSettingsPageFactory([&view, parts = std::move(parts)] {
        auto *page = new SetupView(parts.store, parts.networkDeviceStore, parts.deviceManager, parts.preferences,
                                   parts.loginItem, parts.clock);
        QObject::connect(page, &SetupView::finished, &view, [&view] { view.setShowSettings(false); });
        QObject::connect(page, &SetupView::uninstallConfirmed, &view, parts.uninstall);
        return page;
    });
}

} // namespace pellow::ui
