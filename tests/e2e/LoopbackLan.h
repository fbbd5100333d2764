/*
 * Stands in for network service discovery with a shared list of members, each holding its own
 * published service and browsing flag, which the LAN reads to decide whom to tell.
 */
#pragma once

#include "core/Clock.h"
#include "platform/ServiceDiscovery.h"

#include <QList>

namespace pellow::test {

class LanDiscovery;

// DNS-SD between computers in one process: what one publishes, the others
// find and resolve to 127.0.0.1 and the published port.
class LoopbackLan {
public:
    explicit LoopbackLan(Clock &clock) : clock_(clock) {}

private:
    friend class LanDiscovery;
    void announce(LanDiscovery *from);
    void withdraw(LanDiscovery *from);
    void deliverTo(LanDiscovery *to);
    void resolve(LanDiscovery *to, const ResolvedService &service);

    Clock &clock_;
    // Not owned: each member adds itself on construction and removes itself on destruction, so the
    // LAN must outlive them.
    QList<LanDiscovery *> members_;
};

class LanDiscovery final : public ServiceDiscovery {
    Q_OBJECT
public:
    explicit LanDiscovery(LoopbackLan &lan);
    ~LanDiscovery() override;

    void publish(const QString &name, quint16 port, const QMap<QString, QByteArray> &txt) override;
    void unpublish() override;
    void startBrowsing() override;
    void stopBrowsing() override;
    bool resolveAgain(const QString &name) override;

private:
    friend class LoopbackLan;
    LoopbackLan &lan_;
    // Has to be set when announce() or withdraw() is called, as both dereference it unchecked.
    std::optional<ResolvedService> published_;
    bool browsing_ = false;
};

} // namespace pellow::test
