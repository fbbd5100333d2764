#pragma once

#include "platform/HttpFetch.h"

#include <QNetworkAccessManager>

namespace pellow {

// HttpFetch on Qt Network. Requests go through the proxy the user set for
// the desktop (or in the environment); redirects are followed unless they
// lead from https to http.
class QtHttpFetch final : public HttpFetch {
public:
    QtHttpFetch(Clock &clock, QString userAgent);

    std::unique_ptr<HttpTransfer> get(const QUrl &url, Clock::Seconds idleTimeout, qint64 maxBytes,
                                      Completion completion) override;

private:
    Clock &clock_;
    QString userAgent_;
    QNetworkAccessManager manager_;
};

} // namespace pellow
