#pragma once

#include <cstdint>

namespace pellow {

// A held key comes back from X as release and press pairs that share one
// timestamp (or as presses without releases); only the first press counts.
class KeyRepeatFilter {
public:
    // True when this press is a new one.
    bool press(std::uint32_t time)
    {
        const bool repeat = down_ || (released_ && time == releaseTime_);
        down_ = true;
        return !repeat;
    }

    void release(std::uint32_t time)
    {
        down_ = false;
        released_ = true;
        releaseTime_ = time;
    }

private:
    bool down_ = false;
    bool released_ = false;
    std::uint32_t releaseTime_ = 0;
};

} // namespace pellow
