#pragma once

#include "core/Clock.h"
#include "platform/ServiceDiscovery.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace pellow {

// What browsing has seen of each service name. A name is seen once per
// interface and protocol (an instance); one resolution asks every instance
// of the name and reports their hosts together, when all have answered or
// after the time-out with what has come in.
class BrowsedServices {
public:
    struct Instance {
        int interface = 0;
        int protocol = 0;
        auto operator<=>(const Instance &) const = default;
    };

    struct Answer {
        QString host;
        bool ipv4 = false;
        quint16 port = 0;
        std::optional<QMap<QString, QByteArray>> txt;
    };

    // Starts and stops the resolver of one instance.
    class Resolvers {
    public:
        virtual ~Resolvers() = default;
        virtual void startResolver(const QString &name, Instance instance) = 0;
        virtual void stopResolver(const QString &name, Instance instance) = 0;
    };

    struct Hooks {
        std::function<void(const QString &name)> found;
        std::function<void(const ResolvedService &service)> resolved;
        std::function<void(const QString &name)> removed;
    };

    static constexpr Clock::Seconds kResolveTimeout{5};

    BrowsedServices(Clock &clock, Resolvers &resolvers, Hooks hooks);
    ~BrowsedServices();
    BrowsedServices(const BrowsedServices &) = delete;
    BrowsedServices &operator=(const BrowsedServices &) = delete;

    void instanceAdded(const QString &name, Instance instance);
    void instanceRemoved(const QString &name, Instance instance);
    // Asks every instance of a known name again, unless it is being
    // resolved already; false for a name not seen.
    bool resolveAgain(const QString &name);
    void answered(const QString &name, Instance instance, const Answer &answer);
    void failed(const QString &name, Instance instance, const QString &error);

private:
    struct Service {
        QList<Instance> instances;
        bool resolving = false;
        QList<Instance> outstanding;
        QList<std::pair<Instance, Answer>> answers;
        QString lastError;
        ScheduledTask timeout;
    };

    void beginResolution(const QString &name, Service &service);
    void settle(const QString &name, Service &service, Instance instance);
    void finish(const QString &name);
    static std::optional<ResolvedService> gathered(const QString &name, const Service &service);

    Clock &clock_;
    Resolvers &resolvers_;
    Hooks hooks_;
    std::map<QString, Service> services_;
};

} // namespace pellow
