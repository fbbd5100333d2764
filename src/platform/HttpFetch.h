#pragma once

#include "core/Clock.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace pellow {

// The end of one GET.
struct HttpResponse {
    // timedOut: no byte for the idle time-out; tooSlow: the whole time limit passed.
    enum class Outcome { ok, failed, timedOut, tooSlow, tooLarge };
    Outcome outcome = Outcome::failed;
    // The body of a 2xx answer.
    QByteArray body;
    // For failed: what went wrong, as the network layer says it.
    QString error;
};

// A GET under way. Destroying it cancels the transfer; its completion then never runs.
class HttpTransfer {
public:
    virtual ~HttpTransfer() = default;
};

// HTTP and HTTPS downloads through the user's proxy settings. Everything,
// completions included, runs on the main thread.
class HttpFetch {
public:
    using Completion = std::function<void(const HttpResponse &response)>;

    virtual ~HttpFetch() = default;

    // Starts a GET of an http or https address (any other scheme fails). It
    // times out when no byte arrives for idleTimeout or the whole answer has
    // not come within totalTimeout, and stops as tooLarge once the body would
    // pass maxBytes; no more than that is ever held. The completion runs
    // once, never from inside this call, unless the transfer is destroyed first.
    virtual std::unique_ptr<HttpTransfer> get(const QUrl &url, Clock::Seconds idleTimeout, Clock::Seconds totalTimeout,
                                              qint64 maxBytes, Completion completion) = 0;
};

} // namespace pellow
