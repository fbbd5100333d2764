/*
 * Carries requests from the main thread to the avahi thread and results back. onSession() queues
 * work on the AvahiSession, and what avahi reports returns through onMain() as tasks posted to the
 * clock. Browse events then go into services_, which decides when a name is found, resolved or
 * removed and asks for resolvers through this object, so one resolution crosses between the
 * threads several times. alive_ and browseGeneration_ are checked when a result arrives, so that
 * late ones are dropped.
 */
#include "platform/linux/avahi/AvahiServiceDiscovery.h"

#include "core/Log.h"
#include "platform/linux/avahi/AvahiSession.h"

namespace pellow {

AvahiServiceDiscovery::AvahiServiceDiscovery(Clock &clock, QObject *parent) : ServiceDiscovery(parent), clock_(clock)
{
    thread_.setObjectName(QStringLiteral("com.pellow.service.discovery"));
}

AvahiServiceDiscovery::~AvahiServiceDiscovery()
{
    *alive_ = false;
    // Posted results share ownership of alive_, so they can still read the false set above after
    // this object is gone. The retries capture this directly and have to be cancelled.
    retry_.cancel();
    browseRetry_.cancel();
    if (!session_)
        return;
    // Withdraws the published service before the process goes on.
    QMetaObject::invokeMethod(
        session_, [session = session_] { session->disconnectFromDaemon(); }, Qt::BlockingQueuedConnection);
    // The blocking call has returned, so the client was freed on the thread that ran it. After
    // wait() nothing runs on the session any more and it can be deleted from here.
    thread_.quit();
    thread_.wait();
    delete session_;
}

template <typename Work>
void AvahiServiceDiscovery::onSession(Work work)
{
    if (!session_) {
        // These callbacks run on the avahi thread, so each hands its work to onMain() instead of
        // changing members itself.
        AvahiSession::Events events{
            [this] { onMain([this] { outage_ = false; }); },
            [this](const QString &error, bool reconnectLater) {
                onMain([this, error, reconnectLater] { daemonUnavailable(error, reconnectLater); });
            },
            {
                [this](const QString &name) { onMain([this, name] { Q_EMIT published(name); }); },
                [this](const QString &error) { onMain([this, error] { Q_EMIT publishFailed(error); }); },
            },
        };
        session_ = new AvahiSession(kServiceType, kDomain, std::move(events));
        // The move comes before the first queued call, because a queued call runs on the thread
        // its receiver lives in.
        session_->moveToThread(&thread_);
        thread_.start();
    }
    // Queued calls run in the order they were made, so a withdraw() cannot overtake the publish()
    // before it.
    QMetaObject::invokeMethod(
        session_, [session = session_, work = std::move(work)]() mutable { work(*session); }, Qt::QueuedConnection);
}

template <typename Work>
void AvahiServiceDiscovery::onMain(Work work)
{
    // The flag is read when the task runs, not when it is posted, since the object may be
    // destroyed in between.
    clock_.post([alive = alive_, work = std::move(work)]() mutable {
        if (*alive)
            work();
    });
}

void AvahiServiceDiscovery::publish(const QString &name, quint16 port, const QMap<QString, QByteArray> &txt)
{
    onSession(
        [service = AvahiPublisher::Service{name, port, txt}](AvahiSession &session) { session.publish(service); });
}

void AvahiServiceDiscovery::unpublish()
{
    // Without a session nothing was ever published, so the thread is not started just to withdraw.
    if (session_)
        onSession([](AvahiSession &session) { session.withdraw(); });
}

void AvahiServiceDiscovery::startBrowsing()
{
    // After a failed browse services_ is empty, so a call here browses at once and beginBrowsing()
    // cancels the waiting retry.
    if (!services_)
        beginBrowsing();
}

void AvahiServiceDiscovery::stopBrowsing()
{
    ++browseGeneration_;
    services_.reset();
    browseRetry_.cancel();
    if (session_)
        onSession([](AvahiSession &session) { session.stopBrowsing(); });
}

void AvahiServiceDiscovery::beginBrowsing()
{
    // The number goes up before browserEvents() captures it: if it becomes 3, events of browse 2
    // no longer match.
    ++browseGeneration_;
    browseRetry_.cancel();
    resetBrowseState();
    onSession([events = browserEvents()](AvahiSession &session) { session.startBrowsing(events); });
}

void AvahiServiceDiscovery::resetBrowseState()
{
    // Names held by the previous object are dropped without serviceRemoved; serviceFound comes
    // again when they are seen anew.
    services_ = std::make_unique<BrowsedServices>(
        clock_, static_cast<BrowsedServices::Resolvers &>(*this),
        BrowsedServices::Hooks{
            [this](const QString &name) { Q_EMIT serviceFound(name); },
            [this](const ResolvedService &service) { Q_EMIT serviceResolved(service); },
            [this](const QString &name) { Q_EMIT serviceRemoved(name); },
        });
}

AvahiBrowser::Events AvahiServiceDiscovery::browserEvents()
{
    // Events of an earlier browse may still be on their way: drop them.
    auto relay = [this, generation = browseGeneration_](auto method) {
        // The arguments are copied into the task because the references need not outlive this
        // call.
        return [this, generation, method](const auto &...args) {
            onMain([this, generation, method, args...] {
                if (generation == browseGeneration_ && services_)
                    (services_.get()->*method)(args...);
            });
        };
    };
    return {
        relay(&BrowsedServices::instanceAdded),
        relay(&BrowsedServices::instanceRemoved),
        relay(&BrowsedServices::answered),
        relay(&BrowsedServices::failed),
        [this, generation = browseGeneration_](const QString &error) {
            onMain([this, generation, error] {
                if (generation == browseGeneration_ && services_)
                    browseFailed(error);
            });
        },
    };
}

void AvahiServiceDiscovery::browseFailed(const QString &error)
{
    log::error(log::NetworkService, "Browsing failed: %s", error);
    // With services_ empty, further events of this browse are ignored and resolveAgain() returns
    // false until the retry.
    services_.reset();
    browseRetry_ = clock_.schedule(kRetryDelay, [this] {
        browseRetry_ = ScheduledTask();
        beginBrowsing();
    });
}

bool AvahiServiceDiscovery::resolveAgain(const QString &name)
{
    return services_ && services_->resolveAgain(name);
}

void AvahiServiceDiscovery::startResolver(const QString &name, BrowsedServices::Instance instance)
{
    onSession([name, instance](AvahiSession &session) { session.startResolver(name, instance); });
}

void AvahiServiceDiscovery::stopResolver(const QString &name, BrowsedServices::Instance instance)
{
    onSession([name, instance](AvahiSession &session) { session.stopResolver(name, instance); });
}

void AvahiServiceDiscovery::daemonUnavailable(const QString &error, bool reconnectLater)
{
    // What was seen through the lost daemon is gone; browsing starts afresh.
    if (services_)
        resetBrowseState();
    // One outage can report twice, first for the failed client and then for its replacement that
    // waits for the daemon; outage_ turns that into one signal.
    if (!outage_) {
        outage_ = true;
        Q_EMIT unavailable(error);
    }
    if (reconnectLater && retry_.isNull()) {
        retry_ = clock_.schedule(kRetryDelay, [this] {
            // Cleared before connecting, so that another failure passes the isNull() test and
            // schedules the next attempt.
            retry_ = ScheduledTask();
            onSession([](AvahiSession &session) { session.connectToDaemon(); });
        });
    }
}

} // namespace pellow
