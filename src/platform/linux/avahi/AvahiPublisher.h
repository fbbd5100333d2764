#pragma once

#include <avahi-client/client.h>
#include <avahi-client/publish.h>

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace pellow {

// One published service in one entry group of a running client. On a name
// collision it moves to avahi's alternative name and tries again.
class AvahiPublisher {
public:
    struct Service {
        QString name;
        quint16 port = 0;
        QMap<QString, QByteArray> txt;
    };

    struct Hooks {
        std::function<void(const QString &name)> published;
        std::function<void(const QString &error)> failed;
    };

    AvahiPublisher(AvahiClient *client, const char *type, const char *domain, Hooks hooks);
    ~AvahiPublisher();
    AvahiPublisher(const AvahiPublisher &) = delete;
    AvahiPublisher &operator=(const AvahiPublisher &) = delete;

    // Replaces whatever was published before.
    void publish(const Service &service);
    void withdraw();
    // The daemon re-registers its own records (host name change or
    // collision): take ours down and register them again when it runs.
    void suspend();
    void resume();

private:
    static void groupCallback(AvahiEntryGroup *group, AvahiEntryGroupState state, void *userdata);
    void onGroupState(AvahiEntryGroupState state);
    void registerService();
    void renameAfterCollision();
    void fail(int error);

    AvahiClient *client_;
    const char *type_;
    const char *domain_;
    Hooks hooks_;
    AvahiEntryGroup *group_ = nullptr;
    std::optional<Service> service_;
    // The name in use, after any collision renames.
    QString name_;
};

} // namespace pellow
