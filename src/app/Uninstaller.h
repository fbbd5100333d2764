#pragma once

#include <QString>

#include <functional>

namespace pellow {

class LoginItem;
class Preferences;
class SelfRemoval;

// Removes Pellow from this computer for this user, then quits: the autostart
// entry, every stored setting and whatever else Pellow keeps, and the
// installed files. Each step goes on whatever the one before did. Releases
// nothing and sends nothing to the peer: paired devices stay paired.
class Uninstaller {
public:
    static constexpr const char kFallbackIdentifier[] = "quendal.pellow.app.macos";

    Uninstaller(Preferences &preferences, LoginItem &loginItem, SelfRemoval &selfRemoval, std::function<void()> quit);

    // The application's identifier as set at start (the organization domain
    // of the application object), else the fallback.
    static QString applicationIdentifier();

    void uninstall();

private:
    Preferences &preferences_;
    LoginItem &loginItem_;
    SelfRemoval &selfRemoval_;
    std::function<void()> quit_;
};

} // namespace pellow
