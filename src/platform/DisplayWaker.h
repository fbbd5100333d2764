#pragma once

namespace pellow {

// Asks the desktop to turn the displays on; started, not waited for, failures ignored.
class DisplayWaker {
public:
    virtual ~DisplayWaker() = default;
    virtual void wakeDisplay() = 0;
};

} // namespace pellow
