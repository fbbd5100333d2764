/*
 * Turns a URL into a running GET on one shared QNetworkAccessManager. get() checks the address
 * first, so a refused one neither creates the manager nor touches the network. An accepted one
 * becomes a reply that QtHttpTransfer takes over together with the limits and the completion.
 */
#include "platform/linux/http/QtHttpFetch.h"

#include "platform/FailedHttpTransfer.h"
#include "platform/linux/http/QtHttpTransfer.h"

#include <QNetworkProxyFactory>
#include <QNetworkRequest>

namespace pellow {

namespace {

// The desktop's proxy settings for this manager alone; the process-wide
// default would also send the peer link's sockets to the proxy.
class SystemProxyFactory final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override { return systemProxyForQuery(query); }
};

} // namespace

QtHttpFetch::QtHttpFetch(Clock &clock, QString userAgent) : clock_(clock), userAgent_(std::move(userAgent)) {}

QNetworkAccessManager &QtHttpFetch::manager()
{
    if (!manager_) {
        manager_ = std::make_unique<QNetworkAccessManager>();
        // The manager takes ownership of the factory, hence the bare new.
        manager_->setProxyFactory(new SystemProxyFactory);
    }
    return *manager_;
}

std::unique_ptr<HttpTransfer> QtHttpFetch::get(const QUrl &url, Clock::Seconds idleTimeout, Clock::Seconds totalTimeout,
                                               qint64 maxBytes, Completion completion)
{
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::make_unique<FailedHttpTransfer>(
            clock_, QStringLiteral("Not a web address: %1").arg(url.toDisplayString()), std::move(completion));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
    // Bypasses a local cache and makes caches on the way revalidate.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return std::make_unique<QtHttpTransfer>(manager().get(request), clock_, idleTimeout, totalTimeout, maxBytes,
                                            std::move(completion));
}

} // namespace pellow
