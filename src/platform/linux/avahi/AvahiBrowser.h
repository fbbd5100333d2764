#pragma once

#include "platform/linux/avahi/BrowsedServices.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>

#include <QString>

#include <functional>
#include <map>

namespace pellow {

// One service browser of a running client and the resolvers started for
// what it sees; it reports avahi's events and decides nothing.
class AvahiBrowser {
public:
    using Instance = BrowsedServices::Instance;

    struct Events {
        std::function<void(const QString &name, Instance instance)> instanceAdded;
        std::function<void(const QString &name, Instance instance)> instanceRemoved;
        std::function<void(const QString &name, Instance instance, const BrowsedServices::Answer &answer)> answered;
        std::function<void(const QString &name, Instance instance, const QString &error)> resolveFailed;
        std::function<void(const QString &error)> failed;
    };

    AvahiBrowser(AvahiClient *client, const char *type, const char *domain, Events events);
    ~AvahiBrowser();
    AvahiBrowser(const AvahiBrowser &) = delete;
    AvahiBrowser &operator=(const AvahiBrowser &) = delete;

    // False, with the failure reported, when the daemon refuses the browser.
    bool start();
    // Each instance resolves to an address of the protocol it was seen on.
    void startResolver(const QString &name, Instance instance);
    void stopResolver(const QString &name, Instance instance);

private:
    using Key = std::pair<QString, Instance>;

    static void browseCallback(AvahiServiceBrowser *browser, AvahiIfIndex interface, AvahiProtocol protocol,
                               AvahiBrowserEvent event, const char *name, const char *type, const char *domain,
                               AvahiLookupResultFlags flags, void *userdata);
    static void resolveCallback(AvahiServiceResolver *resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                                AvahiResolverEvent event, const char *name, const char *type, const char *domain,
                                const char *hostName, const AvahiAddress *address, uint16_t port, AvahiStringList *txt,
                                AvahiLookupResultFlags flags, void *userdata);
    void onResolved(AvahiServiceResolver *resolver, AvahiResolverEvent event, const AvahiAddress *address,
                    uint16_t port, AvahiStringList *txt);

    AvahiClient *client_;
    const char *type_;
    const char *domain_;
    Events events_;
    AvahiServiceBrowser *browser_ = nullptr;
    std::map<Key, AvahiServiceResolver *> resolvers_;
    std::map<AvahiServiceResolver *, Key> keys_;
};

} // namespace pellow
