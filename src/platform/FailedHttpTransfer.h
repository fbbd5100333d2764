#pragma once

#include "platform/HttpFetch.h"

namespace pellow {

// A GET that could not start: it fails with the error on the clock's next
// step, never from inside the call that made it. Inline, as the download
// module makes them too and links none of our libraries.
class FailedHttpTransfer final : public HttpTransfer {
public:
    FailedHttpTransfer(Clock &clock, const QString &error, HttpFetch::Completion completion)
        : task_(clock.schedule(Clock::Seconds(0), [error, completion = std::move(completion)] {
              completion(HttpResponse{HttpResponse::Outcome::failed, {}, error});
          }))
    {
    }
    ~FailedHttpTransfer() override { task_.cancel(); }

private:
    ScheduledTask task_;
};

} // namespace pellow
