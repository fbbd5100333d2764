#pragma once

#include "platform/HttpFetch.h"

#include <QNetworkAccessManager>

#include <memory>

namespace pellow {

// HttpFetch on Qt Network. Requests go through the proxy the user set for
// the desktop (or in the environment); redirects are followed unless they
// lead from https to http.
class QtHttpFetch final : public HttpFetch {
public:
    QtHttpFetch(Clock &clock, QString userAgent);

    std::unique_ptr<HttpTransfer> get(const QUrl &url, Clock::Seconds idleTimeout, Clock::Seconds totalTimeout,
                                      qint64 maxBytes, Completion completion) override;

private:
    QNetworkAccessManager &manager();

    Clock &clock_;
    QString userAgent_;
    // Made at the first request: a build without an update feed never
    // makes one and so never loads Qt Network's back ends.
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace pellow
