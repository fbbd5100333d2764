/*
 * Passes each GET to an HttpFetch that comes from a separately loaded module. The first successful
 * load fills loaded_, and later calls go straight to it. A load that fails still gives the caller
 * a transfer, one that carries the collected errors to the completion.
 */
#include "platform/linux/http/HttpModuleFetch.h"

#include "platform/FailedHttpTransfer.h"
#include "platform/linux/http/HttpModuleEntry.h"

namespace pellow {

HttpModuleFetch::HttpModuleFetch(Clock &clock, QString userAgent, std::vector<std::string> folders)
    : clock_(clock), userAgent_(std::move(userAgent)), folders_(std::move(folders))
{
}

std::unique_ptr<HttpTransfer> HttpModuleFetch::get(const QUrl &url, Clock::Seconds idleTimeout,
                                                   Clock::Seconds totalTimeout, qint64 maxBytes, Completion completion)
{
    if (!loaded_) {
        const ModuleEntry found = loadModuleEntry(folders_, PELLOW_HTTP_MODULE_FILE, kHttpModuleEntry);
        // loaded_ stays empty on this path, so the next get() searches the folders again.
        if (!found.address) {
            QStringList reasons;
            for (const std::string &error : found.errors)
                reasons.append(QString::fromStdString(error));
            return std::make_unique<FailedHttpTransfer>(
                clock_,
                QStringLiteral("The download module could not be loaded: %1").arg(reasons.join(QStringLiteral("; "))),
                std::move(completion));
        }
        // The cast takes its type from the entry's declaration, since a looked-up address has none
        // of its own.
        loaded_.reset(reinterpret_cast<decltype(&pellow_make_http_fetch)>(found.address)(clock_, userAgent_));
    }
    return loaded_->get(url, idleTimeout, totalTimeout, maxBytes, std::move(completion));
}

} // namespace pellow
