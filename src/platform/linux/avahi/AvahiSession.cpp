/*
 * Ties the publisher and the browser to the life of one avahi client. Requests are first stored in
 * wanted_ and browsing_, then applied at once if the client is ready or by onRunning() when it
 * becomes so. State changes arrive through clientCallback(); a failed client is replaced from the
 * event loop, and the stored requests carry over to the new one.
 */
#include "platform/linux/avahi/AvahiSession.h"

#include <avahi-common/error.h>

namespace pellow {

namespace {

QString errorText(int error)
{
    return QString::fromUtf8(avahi_strerror(error));
}

} // namespace

// type and domain are kept as pointers, not copied, so they must outlive the session.
AvahiSession::AvahiSession(const char *type, const char *domain, Events events)
    : type_(type), domain_(domain), events_(std::move(events))
{
}

AvahiSession::~AvahiSession()
{
    disconnectFromDaemon();
}

void AvahiSession::connectToDaemon()
{
    // A client that is still waiting for the daemon counts too; a second one is not made beside
    // it.
    if (client_)
        return;
    // The poll's notifiers and timers belong to the thread that runs avahi.
    if (!poll_)
        poll_ = std::make_unique<AvahiQtPoll>();
    int error = 0;
    // NO_FAIL: without a daemon the client waits for one instead of failing.
    client_ = avahi_client_new(poll_->api(), AVAHI_CLIENT_NO_FAIL, &AvahiSession::clientCallback, this, &error);
    if (!client_)
        events_.unavailable(errorText(error), true);
}

void AvahiSession::disconnectFromDaemon()
{
    // Browser and publisher were made on the client, so they go before it is freed.
    browser_.reset();
    publisher_.reset();
    if (client_)
        avahi_client_free(client_);
    client_ = nullptr;
}

bool AvahiSession::isRunning() const
{
    return client_ && avahi_client_get_state(client_) == AVAHI_CLIENT_S_RUNNING;
}

void AvahiSession::publish(const AvahiPublisher::Service &service)
{
    // Stored first, because connecting can reach onRunning() before it returns, and that reads
    // wanted_.
    wanted_ = service;
    if (publisher_)
        publisher_->publish(service);
    else
        connectToDaemon();
}

void AvahiSession::withdraw()
{
    // Forgotten as well as withdrawn, or the next onRunning() that makes a publisher would publish
    // it again.
    wanted_.reset();
    if (publisher_)
        publisher_->withdraw();
}

void AvahiSession::startBrowsing(const AvahiBrowser::Events &events)
{
    browsing_ = events;
    browser_.reset();
    if (isRunning())
        startBrowser(client_);
    else
        connectToDaemon();
}

void AvahiSession::stopBrowsing()
{
    browsing_.reset();
    browser_.reset();
}

void AvahiSession::startResolver(const QString &name, AvahiBrowser::Instance instance)
{
    if (browser_)
        browser_->startResolver(name, instance);
}

void AvahiSession::stopResolver(const QString &name, AvahiBrowser::Instance instance)
{
    if (browser_)
        browser_->stopResolver(name, instance);
}

void AvahiSession::clientCallback(AvahiClient *client, AvahiClientState state, void *userdata)
{
    static_cast<AvahiSession *>(userdata)->onClientState(client, state);
}

// The first call comes from inside avahi_client_new(), before client_ is assigned. The client is
// therefore passed along as an argument rather than read from the member.
void AvahiSession::onClientState(AvahiClient *client, AvahiClientState state)
{
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        onRunning(client);
        break;
    // The daemon's host name is not settled in these states; onRunning() resumes the publisher
    // once it is.
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_COLLISION:
        if (publisher_)
            publisher_->suspend();
        break;
    case AVAHI_CLIENT_CONNECTING:
        events_.unavailable(errorText(AVAHI_ERR_NO_DAEMON), false);
        break;
    case AVAHI_CLIENT_FAILURE: {
        // The daemon or the bus went away. A client cannot be freed inside
        // its own callback, and a new one waits for the daemon to return.
        events_.unavailable(errorText(avahi_client_errno(client)), false);
        QMetaObject::invokeMethod(
            this,
            [this, client] {
                // By the time this runs the client may have been freed or replaced by another
                // call, and then there is nothing to do.
                if (client_ != client)
                    return;
                disconnectFromDaemon();
                connectToDaemon();
            },
            Qt::QueuedConnection);
        break;
    }
    }
}

void AvahiSession::onRunning(AvahiClient *client)
{
    events_.running();
    // A publisher that is still here was only suspended. After a reconnect it is gone, and a new
    // one is made and given the stored service.
    if (publisher_) {
        publisher_->resume();
    } else {
        publisher_ = std::make_unique<AvahiPublisher>(client, type_, domain_, events_.publishing);
        if (wanted_)
            publisher_->publish(*wanted_);
    }
    if (browsing_ && !browser_)
        startBrowser(client);
}

void AvahiSession::startBrowser(AvahiClient *client)
{
    browser_ = std::make_unique<AvahiBrowser>(client, type_, domain_, *browsing_);
    // browsing_ stays set when the start fails, so the next running state tries again.
    if (!browser_->start())
        browser_.reset();
}

} // namespace pellow
