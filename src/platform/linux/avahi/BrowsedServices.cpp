/*
 * Keeps, for each service name, the instances seen and the resolver answers still owed. A
 * resolution starts with every known instance in outstanding; answers, failures and departures
 * strike instances off through settle(), and finish() runs when the list is empty or the timer
 * fires. Nothing here locks, so calls and timer must come on one thread.
 */
#include "platform/linux/avahi/BrowsedServices.h"

#include "core/Log.h"

namespace pellow {

BrowsedServices::BrowsedServices(Clock &clock, Resolvers &resolvers, Hooks hooks)
    : clock_(clock), resolvers_(resolvers), hooks_(std::move(hooks))
{
}

BrowsedServices::~BrowsedServices()
{
    // The timers capture this and must not fire after it is gone.
    for (auto &[name, service] : services_)
        service.timeout.cancel();
}

void BrowsedServices::instanceAdded(const QString &name, Instance instance)
{
    // Has to be read before operator[] below creates the entry.
    const bool isNew = !services_.contains(name);
    Service &service = services_[name];
    if (service.instances.contains(instance))
        return;
    service.instances.append(instance);
    if (isNew)
        hooks_.found(name);
    // An instance that appears after a finished resolution starts a new one for the whole name.
    // During a running one it only joins: arriving after 2 s, it has the remaining 3 s of the 5 s
    // to answer.
    if (!service.resolving) {
        beginResolution(name, service);
        return;
    }
    service.outstanding.append(instance);
    resolvers_.startResolver(name, instance);
}

void BrowsedServices::beginResolution(const QString &name, Service &service)
{
    service.resolving = true;
    // A copy, because outstanding shrinks as answers come in while instances lists what still
    // exists.
    service.outstanding = service.instances;
    service.answers.clear();
    service.lastError.clear();
    service.timeout = clock_.schedule(kResolveTimeout, [this, name] { finish(name); });
    for (const Instance &instance : service.instances)
        resolvers_.startResolver(name, instance);
}

bool BrowsedServices::resolveAgain(const QString &name)
{
    auto it = services_.find(name);
    if (it == services_.end())
        return false;
    if (!it->second.resolving)
        beginResolution(name, it->second);
    return true;
}

void BrowsedServices::instanceRemoved(const QString &name, Instance instance)
{
    auto it = services_.find(name);
    if (it == services_.end() || !it->second.instances.removeOne(instance))
        return;
    Service &service = it->second;
    // A departed instance's address is no longer reachable.
    service.answers.removeIf([&](const auto &answer) { return answer.first == instance; });
    if (service.instances.isEmpty()) {
        // The last instance is gone, so the resolution is abandoned without a result. The entry is
        // erased before the hook runs, so a resolveAgain() from there returns false.
        service.timeout.cancel();
        for (const Instance &pending : std::as_const(service.outstanding))
            resolvers_.stopResolver(name, pending);
        services_.erase(it);
        hooks_.removed(name);
        return;
    }
    // The departed instance will not answer, and waiting for it would hold up the others until the
    // time-out.
    if (service.outstanding.contains(instance))
        settle(name, service, instance);
}

void BrowsedServices::answered(const QString &name, Instance instance, const Answer &answer)
{
    // Answers that arrive after the time-out or after their resolver was stopped are no longer
    // outstanding and are dropped.
    auto it = services_.find(name);
    if (it == services_.end() || !it->second.outstanding.contains(instance))
        return;
    it->second.answers.append({instance, answer});
    settle(name, it->second, instance);
}

void BrowsedServices::failed(const QString &name, Instance instance, const QString &error)
{
    auto it = services_.find(name);
    if (it == services_.end() || !it->second.outstanding.contains(instance))
        return;
    it->second.lastError = error;
    settle(name, it->second, instance);
}

// With two instances, an answer from the first leaves one outstanding; a failure of the second
// leaves none, and finish() then reports the first one's host.
void BrowsedServices::settle(const QString &name, Service &service, Instance instance)
{
    service.outstanding.removeOne(instance);
    resolvers_.stopResolver(name, instance);
    if (service.outstanding.isEmpty())
        finish(name);
}

void BrowsedServices::finish(const QString &name)
{
    auto it = services_.find(name);
    if (it == services_.end() || !it->second.resolving)
        return;
    Service &service = it->second;
    cancelAndForget(service.timeout);
    for (const Instance &pending : std::as_const(service.outstanding))
        resolvers_.stopResolver(name, pending);
    service.outstanding.clear();
    // Cleared before the hook, so that a resolveAgain() made from it starts a new resolution.
    service.resolving = false;
    if (std::optional<ResolvedService> resolved = gathered(name, service)) {
        hooks_.resolved(*resolved);
        return;
    }
    // An error is logged only if no instance gave a host; a partial failure passes silently.
    const QString reason = service.lastError.isEmpty() ? QStringLiteral("Timed out") : service.lastError;
    log::error(log::NetworkService, "Failed to resolve %s: %s", name, reason);
}

std::optional<ResolvedService> BrowsedServices::gathered(const QString &name, const Service &service)
{
    // IPv4 first: it needs no scope, so whoever takes the first host gets
    // the address that works in most places.
    QList<const Answer *> ordered;
    // Two passes keep the order of arrival within each family. If IPv6 with port 7000 answered
    // before IPv4 with port 7001, the IPv4 host comes first and the port is 7001.
    for (bool ipv4 : {true, false})
        for (const auto &[instance, answer] : service.answers)
            if (answer.ipv4 == ipv4 && !answer.host.isEmpty())
                ordered.append(&answer);
    if (ordered.isEmpty())
        return std::nullopt;
    ResolvedService resolved;
    resolved.name = name;
    resolved.port = ordered.first()->port;
    for (const Answer *answer : std::as_const(ordered)) {
        if (!resolved.hosts.contains(answer->host))
            resolved.hosts.append(answer->host);
        // The first answer that carries TXT data supplies it, which need not be the one that gave
        // the port.
        if (!resolved.txt)
            resolved.txt = answer->txt;
    }
    return resolved;
}

} // namespace pellow
