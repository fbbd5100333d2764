#pragma once

#include "core/PrivateModule.h"
#include "platform/HttpFetch.h"

#include <memory>
#include <string>
#include <vector>

namespace pellow {

// HttpFetch through the download module (libpellow-http.so), loaded at the
// first get() and kept: a Pellow that never downloads never maps Qt Network
// nor the Kerberos and proxy libraries it brings. When the module cannot be
// loaded, each GET fails with the reason.
class HttpModuleFetch final : public HttpFetch {
public:
    // folders: where the module is looked for, in order.
    HttpModuleFetch(Clock &clock, QString userAgent, std::vector<std::string> folders = moduleFolders());

    std::unique_ptr<HttpTransfer> get(const QUrl &url, Clock::Seconds idleTimeout, Clock::Seconds totalTimeout,
                                      qint64 maxBytes, Completion completion) override;

private:
    Clock &clock_;
    QString userAgent_;
    std::vector<std::string> folders_;
    std::unique_ptr<HttpFetch> loaded_;
};

} // namespace pellow
