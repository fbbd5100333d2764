#pragma once

#include <chrono>

namespace pellow {

// The one reading of time that plain code needs: the worker process measures
// its budget with it and links nothing else of the clock.
class MonotonicClock {
public:
    using Seconds = std::chrono::duration<double>;

    virtual ~MonotonicClock() = default;

    // Monotonic time since an arbitrary origin.
    virtual Seconds monotonicNow() const = 0;
};

} // namespace pellow
