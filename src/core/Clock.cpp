/*
 * Cancels a task once, however many handle copies ask, and runs its release callback.
 */
#include "core/Clock.h"

namespace pellow {

void ScheduledTask::cancel() const
{
    if (!state_ || state_->cancelled.exchange(true))
        return;
    // Moved out under the lock but run after it, so the callback cannot deadlock on this mutex.
    std::function<void()> release;
    {
        std::lock_guard lock(state_->mutex);
        release = std::move(state_->onCancel);
    }
    if (release)
        release();
}

} // namespace pellow
