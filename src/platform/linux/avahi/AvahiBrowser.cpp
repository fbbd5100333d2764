/*
 * Watches for services of one type through avahi and resolves single instances on request. Browser
 * events go straight to the Events callbacks; the owner answers them by calling startResolver() or
 * stopResolver(). A resolver lives until its first result, which removes it before the result is
 * passed on. Two maps that must change together track the running resolvers, one by instance and
 * one by avahi's pointer.
 */
#include "platform/linux/avahi/AvahiBrowser.h"

#include "platform/linux/avahi/AvahiConversions.h"

#include <avahi-common/error.h>

namespace pellow {

namespace {

QString clientError(AvahiClient *client)
{
    return QString::fromUtf8(avahi_strerror(avahi_client_errno(client)));
}

} // namespace

AvahiBrowser::AvahiBrowser(AvahiClient *client, const char *type, const char *domain, Events events)
    : client_(client), type_(type), domain_(domain), events_(std::move(events))
{
}

// Avahi holds this object as userdata, so everything that could still call back is freed here. The
// client must still exist, because freeing a client also frees its browsers and resolvers.
AvahiBrowser::~AvahiBrowser()
{
    for (auto &[key, resolver] : resolvers_)
        avahi_service_resolver_free(resolver);
    if (browser_)
        avahi_service_browser_free(browser_);
}

bool AvahiBrowser::start()
{
    browser_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_, domain_,
                                         AvahiLookupFlags(0), &AvahiBrowser::browseCallback, this);
    if (!browser_)
        events_.failed(clientError(client_));
    return browser_ != nullptr;
}

void AvahiBrowser::browseCallback(AvahiServiceBrowser *, AvahiIfIndex interface, AvahiProtocol protocol,
                                  AvahiBrowserEvent event, const char *name, const char *, const char *,
                                  AvahiLookupResultFlags, void *userdata)
{
    auto *self = static_cast<AvahiBrowser *>(userdata);
    switch (event) {
    // The same name arrives once for each interface and protocol it is seen on, so the pair is
    // part of the identity. The name is read only in the add and remove cases, as a failure event
    // carries none.
    case AVAHI_BROWSER_NEW:
        self->events_.instanceAdded(QString::fromUtf8(name), {interface, protocol});
        break;
    case AVAHI_BROWSER_REMOVE:
        self->events_.instanceRemoved(QString::fromUtf8(name), {interface, protocol});
        break;
    case AVAHI_BROWSER_FAILURE:
        self->events_.failed(clientError(self->client_));
        break;
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
    case AVAHI_BROWSER_ALL_FOR_NOW:
        break;
    }
}

void AvahiBrowser::startResolver(const QString &name, Instance instance)
{
    // A resolution already running for this instance is left to finish.
    if (resolvers_.contains({name, instance}))
        return;
    AvahiServiceResolver *resolver = avahi_service_resolver_new(
        client_, instance.interface, instance.protocol, name.toUtf8().constData(), type_, domain_,
        AvahiProtocol(instance.protocol), AvahiLookupFlags(0), &AvahiBrowser::resolveCallback, this);
    if (!resolver) {
        // This report runs before startResolver() returns, so the caller must be ready for it
        // during the call.
        events_.resolveFailed(name, instance, clientError(client_));
        return;
    }
    resolvers_[{name, instance}] = resolver;
    keys_[resolver] = {name, instance};
}

void AvahiBrowser::stopResolver(const QString &name, Instance instance)
{
    auto it = resolvers_.find({name, instance});
    if (it == resolvers_.end())
        return;
    // The pointer is needed for both the reverse map and the free, so the entry holding it is
    // erased last.
    keys_.erase(it->second);
    avahi_service_resolver_free(it->second);
    resolvers_.erase(it);
}

void AvahiBrowser::resolveCallback(AvahiServiceResolver *resolver, AvahiIfIndex, AvahiProtocol,
                                   AvahiResolverEvent event, const char *, const char *, const char *, const char *,
                                   const AvahiAddress *address, uint16_t port, AvahiStringList *txt,
                                   AvahiLookupResultFlags, void *userdata)
{
    static_cast<AvahiBrowser *>(userdata)->onResolved(resolver, event, address, port, txt);
}

void AvahiBrowser::onResolved(AvahiServiceResolver *resolver, AvahiResolverEvent event, const AvahiAddress *address,
                              uint16_t port, AvahiStringList *txt)
{
    auto it = keys_.find(resolver);
    if (it == keys_.end())
        return;
    // A copy, not a reference: stopResolver() erases the map entry while these values are still in
    // use.
    const auto [name, instance] = it->second;
    const bool found = event == AVAHI_RESOLVER_FOUND && address;
    BrowsedServices::Answer answer;
    if (found)
        answer = {hostText(*address, instance.interface), address->proto == AVAHI_PROTO_INET, port, txtDictionary(txt)};
    // The answer and the error text are taken before the resolver is freed, since freeing it talks
    // to the daemon and could change the client's last error.
    const QString error = found ? QString() : clientError(client_);
    // One answer per resolution is enough.
    stopResolver(name, instance);
    // Reported last, when the instance is out of both maps, so the callback can start a new
    // resolution of it.
    if (found)
        events_.answered(name, instance, answer);
    else
        events_.resolveFailed(name, instance, error);
}

} // namespace pellow
