#pragma once

#include <functional>
#include <memory>

namespace pellow {

class PellowApplication;

// What application mode shows the user. The start-up sequence makes it once
// the long-lived objects exist; it lives until the process exits.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Shows the popover, if hidden, and brings it to the front.
    virtual void showPopover() = 0;
};

using UserInterfaceFactory = std::function<std::unique_ptr<UserInterface>(PellowApplication &application)>;

} // namespace pellow
