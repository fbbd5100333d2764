#pragma once

#include "core/Clock.h"
#include "platform/ServiceDiscovery.h"
#include "platform/linux/avahi/AvahiBrowser.h"
#include "platform/linux/avahi/BrowsedServices.h"

#include <QThread>

#include <memory>
#include <optional>

namespace pellow {

class AvahiSession;

// DNS-SD for "_pellow._tcp" in "local" through the system's avahi-daemon.
// avahi runs on a thread of its own (its calls wait for the daemon); every
// signal arrives on the main thread through the clock. Connects on first
// use. Without a daemon it reports unavailable() and waits for one; when
// the daemon comes (back) it publishes what was asked for and browses
// afresh, so names are found again.
class AvahiServiceDiscovery final : public ServiceDiscovery, private BrowsedServices::Resolvers {
    Q_OBJECT
public:
    static constexpr char kServiceType[] = "_pellow._tcp";
    static constexpr char kDomain[] = "local";
    // Before trying again when there is no system bus, or browsing failed.
    static constexpr Clock::Seconds kRetryDelay{5};

    explicit AvahiServiceDiscovery(Clock &clock, QObject *parent = nullptr);
    ~AvahiServiceDiscovery() override;

    void publish(const QString &name, quint16 port, const QMap<QString, QByteArray> &txt) override;
    void unpublish() override;
    void startBrowsing() override;
    void stopBrowsing() override;
    bool resolveAgain(const QString &name) override;

private:
    void startResolver(const QString &name, BrowsedServices::Instance instance) override;
    void stopResolver(const QString &name, BrowsedServices::Instance instance) override;

    // Runs work on the avahi thread, starting it on first use.
    template <typename Work>
    void onSession(Work work);
    // Runs a result on the main thread, unless this object is gone by then.
    template <typename Work>
    void onMain(Work work);
    AvahiBrowser::Events browserEvents();
    void beginBrowsing();
    void resetBrowseState();
    void browseFailed(const QString &error);
    void daemonUnavailable(const QString &error, bool reconnectLater);

    Clock &clock_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QThread thread_;
    AvahiSession *session_ = nullptr;
    // Browsing state of the current browse; a new browse or an outage starts afresh.
    std::unique_ptr<BrowsedServices> services_;
    quint64 browseGeneration_ = 0;
    bool outage_ = false;
    ScheduledTask retry_;
    ScheduledTask browseRetry_;
};

} // namespace pellow
