/*
 * Passes service announcements between the members of one in-process LAN. Publishing tells each
 * other member that is browsing, and starting to browse asks for every service the others have
 * already published, so the two sides may start in either order. Results are posted to the shared
 * clock and not emitted from inside the caller.
 */
#include "LoopbackLan.h"

#include <QPointer>

namespace pellow::test {

void LoopbackLan::resolve(LanDiscovery *to, const ResolvedService &service)
{
    // The pointer turns null if the target is destroyed before the posted task runs. The service
    // is captured by value because its publisher may have reset its own copy by then.
    QPointer<LanDiscovery> target(to);
    clock_.post([target, service] {
        if (!target)
            return;
        Q_EMIT target->serviceFound(service.name);
        Q_EMIT target->serviceResolved(service);
    });
}

void LoopbackLan::announce(LanDiscovery *from)
{
    for (LanDiscovery *member : members_)
        if (member != from && member->browsing_)
            resolve(member, *from->published_);
}

void LoopbackLan::withdraw(LanDiscovery *from)
{
    for (LanDiscovery *member : members_)
        if (member != from && member->browsing_) {
            QPointer<LanDiscovery> target(member);
            // Copied now, since unpublish() resets published_ as soon as this call returns.
            const QString name = from->published_->name;
            clock_.post([target, name] {
                if (target)
                    Q_EMIT target->serviceRemoved(name);
            });
        }
}

void LoopbackLan::deliverTo(LanDiscovery *to)
{
    for (LanDiscovery *member : members_)
        if (member != to && member->published_)
            resolve(to, *member->published_);
}

LanDiscovery::LanDiscovery(LoopbackLan &lan) : lan_(lan)
{
    lan_.members_.append(this);
}

LanDiscovery::~LanDiscovery()
{
    lan_.members_.removeAll(this);
}

void LanDiscovery::publish(const QString &name, quint16 port, const QMap<QString, QByteArray> &txt)
{
    published_ = ResolvedService{name, txt, {QStringLiteral("127.0.0.1")}, port};
    Q_EMIT published(name);
    lan_.announce(this);
}

void LanDiscovery::unpublish()
{
    if (!published_)
        return;
    // withdraw() reads the name from published_, so the reset has to come after it.
    lan_.withdraw(this);
    published_.reset();
}

void LanDiscovery::startBrowsing()
{
    browsing_ = true;
    lan_.deliverTo(this);
}

void LanDiscovery::stopBrowsing()
{
    browsing_ = false;
}

bool LanDiscovery::resolveAgain(const QString &name)
{
    for (LanDiscovery *member : std::as_const(lan_.members_))
        if (browsing_ && member != this && member->published_ && member->published_->name == name) {
            lan_.resolve(this, *member->published_);
            return true;
        }
    return false;
}

} // namespace pellow::test
