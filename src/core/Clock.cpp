#include "Clock.h"

namespace pellow {

void ScheduledTask::cancel() const
{
    if (state_)
        state_->cancelled = true;
}

bool ScheduledTask::isCancelled() const
{
    return state_ && state_->cancelled;
}

} // namespace pellow
