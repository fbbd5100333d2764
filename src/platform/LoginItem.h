#pragma once

#include <QString>

#include <optional>

namespace pellow {

// Starting Pellow at login. register/unregister return a failure's description.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool isEnabled() const = 0;
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;
};

} // namespace pellow
