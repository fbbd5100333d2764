#pragma once

#include "platform/LoginItem.h"

namespace pellow {

// Launch at login as an XDG autostart entry in $XDG_CONFIG_HOME/autostart/.
class XdgAutostart final : public LoginItem {
public:
    // executable: the program the entry starts.
    XdgAutostart(QString entryPath, QString executable);

    static QString defaultEntryPath();

    bool isEnabled() const override;
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;

private:
    QString entryPath_;
    QString executable_;
};

} // namespace pellow
