#pragma once

#include <avahi-common/watch.h>

namespace pellow {

// Runs avahi-client on the Qt event loop of the thread that creates it:
// watches become QSocketNotifiers, timeouts single-shot QTimers. Every
// watch and timeout must be freed (avahi_client_free does that) before the
// poll is destroyed.
class AvahiQtPoll {
public:
    AvahiQtPoll();
    AvahiQtPoll(const AvahiQtPoll &) = delete;
    AvahiQtPoll &operator=(const AvahiQtPoll &) = delete;

    const AvahiPoll *api() const { return &api_; }

private:
    AvahiPoll api_;
};

} // namespace pellow
