#pragma once

#include "app/InstanceChannel.h"

#include <QDBusConnection>

#include <functional>
#include <memory>
#include <string>

namespace pellow {

class Clock;
class ControlSocketServer;
class InstanceBusService;

// One Pellow per user: the first start holds the lock and listens on the
// control socket (and owns Pellow's name on the session bus, when there is
// one); later starts and the command-line options talk to it.
class SingleInstance {
public:
    enum class Claim { thisProcess, otherProcess, unavailable };
    // Answers one command of the control socket or the bus; empty for an unknown command.
    using Handler = std::function<QByteArray(const QByteArray &command)>;

    static inline const QString kBusName = QStringLiteral("io.github.quendal.Pellow");
    static inline const QString kObjectPath = QStringLiteral("/io/github/quendal/Pellow");

    explicit SingleInstance(InstanceChannel channel);
    ~SingleInstance();

    // Takes the lock and starts listening, before anything else of the
    // application exists. unavailable: the lock cannot be made at all, and
    // problem() says why; a Pellow started anyway could be a second one.
    Claim claim();
    const std::string &problem() const { return problem_; }
    // Once the application object and its long-lived objects exist.
    void serve(Handler handler, const QDBusConnection &sessionBus, Clock &clock);

private:
    InstanceChannel channel_;
    std::string problem_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::unique_ptr<ControlSocketServer> server_;
    std::unique_ptr<InstanceBusService> busService_;
};

} // namespace pellow
