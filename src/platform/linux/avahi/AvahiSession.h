#pragma once

#include "platform/linux/avahi/AvahiBrowser.h"
#include "platform/linux/avahi/AvahiPublisher.h"
#include "platform/linux/avahi/AvahiQtPoll.h"

#include <avahi-client/client.h>

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace pellow {

// The avahi client and what it publishes and browses, on the thread whose
// event loop it was moved to: avahi-client waits for the daemon's reply to
// every call, so it must not run on the main thread. Call it only through
// queued invocations on that thread. It keeps what was asked for and
// applies it again whenever the daemon (re)appears.
class AvahiSession : public QObject {
    Q_OBJECT
public:
    struct Events {
        std::function<void()> running;
        // reconnectLater: there was no bus to wait on; connect() again later.
        std::function<void(const QString &error, bool reconnectLater)> unavailable;
        AvahiPublisher::Hooks publishing;
    };

    AvahiSession(const char *type, const char *domain, Events events);
    ~AvahiSession() override;

    void connectToDaemon();
    // Frees everything; the session can connect again afterwards.
    void disconnectFromDaemon();

    void publish(const AvahiPublisher::Service &service);
    void withdraw();
    void startBrowsing(const AvahiBrowser::Events &events);
    void stopBrowsing();
    void startResolver(const QString &name, AvahiBrowser::Instance instance);
    void stopResolver(const QString &name, AvahiBrowser::Instance instance);

private:
    static void clientCallback(AvahiClient *client, AvahiClientState state, void *userdata);
    void onClientState(AvahiClient *client, AvahiClientState state);
    void onRunning(AvahiClient *client);
    void startBrowser(AvahiClient *client);
    bool isRunning() const;

    const char *type_;
    const char *domain_;
    Events events_;
    std::unique_ptr<AvahiQtPoll> poll_;
    AvahiClient *client_ = nullptr;
    std::unique_ptr<AvahiPublisher> publisher_;
    std::unique_ptr<AvahiBrowser> browser_;
    std::optional<AvahiPublisher::Service> wanted_;
    std::optional<AvahiBrowser::Events> browsing_;
};

} // namespace pellow
