/*
 * Keeps one service registered with the avahi daemon and reports the name it finally got.
 * publish() stores the request and fills the entry group; the daemon's verdict comes later through
 * onGroupState(). A collision at either point picks another name and registers again. service_
 * says whether something should be published, and name_ what it is currently called.
 */
#include "platform/linux/avahi/AvahiPublisher.h"

#include "core/Log.h"
#include "platform/linux/avahi/AvahiConversions.h"

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

namespace pellow {

AvahiPublisher::AvahiPublisher(AvahiClient *client, const char *type, const char *domain, Hooks hooks)
    : client_(client), type_(type), domain_(domain), hooks_(std::move(hooks))
{
}

AvahiPublisher::~AvahiPublisher()
{
    if (group_)
        avahi_entry_group_free(group_);
}

void AvahiPublisher::publish(const Service &service)
{
    service_ = service;
    // Each publish starts again from the requested name, not from an earlier alternative.
    name_ = service.name;
    registerService();
}

void AvahiPublisher::withdraw()
{
    // Cleared so that neither resume() nor a late collision event brings the service back.
    service_.reset();
    if (group_)
        avahi_entry_group_reset(group_);
}

void AvahiPublisher::suspend()
{
    if (group_)
        avahi_entry_group_reset(group_);
}

void AvahiPublisher::resume()
{
    // A group that still has entries is already registered or on its way. service_ and name_
    // survive suspend(), so a renamed service returns under its alternative name.
    if (service_ && (!group_ || avahi_entry_group_is_empty(group_)))
        registerService();
}

// Needs service_ to be set; each caller sets or checks it first.
void AvahiPublisher::registerService()
{
    if (!group_) {
        group_ = avahi_entry_group_new(client_, &AvahiPublisher::groupCallback, this);
        if (!group_) {
            fail(avahi_client_errno(client_));
            return;
        }
    }
    // Empties the group so that the new entry replaces the old one instead of joining it.
    avahi_entry_group_reset(group_);
    const QByteArray name = name_.toUtf8();
    const AvahiTxtRecord txt = txtRecord(service_->txt);
    const int added =
        avahi_entry_group_add_service_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                             name.constData(), type_, domain_, nullptr, service_->port, txt.get());
    if (added == AVAHI_ERR_COLLISION) {
        // Another service of this machine holds the name.
        renameAfterCollision();
        return;
    }
    if (added < 0) {
        fail(added);
        return;
    }
    // Success here only means the request was accepted; the group callback reports the outcome.
    if (const int committed = avahi_entry_group_commit(group_); committed < 0)
        fail(committed);
}

void AvahiPublisher::renameAfterCollision()
{
    // "Desk" becomes "Desk #2", then "Desk #3" on the next collision.
    char *alternative = avahi_alternative_service_name(name_.toUtf8().constData());
    name_ = QString::fromUtf8(alternative);
    avahi_free(alternative);
    log::info(log::NetworkService, "Service name collision, renamed to %s", name_);
    registerService();
}

void AvahiPublisher::fail(int error)
{
    // An emptied group lets a later resume() try again.
    if (group_)
        avahi_entry_group_reset(group_);
    hooks_.failed(QString::fromUtf8(avahi_strerror(error)));
}

void AvahiPublisher::groupCallback(AvahiEntryGroup *group, AvahiEntryGroupState state, void *userdata)
{
    auto *self = static_cast<AvahiPublisher *>(userdata);
    // Called from inside avahi_entry_group_new, before group_ is set.
    self->group_ = group;
    self->onGroupState(state);
}

void AvahiPublisher::onGroupState(AvahiEntryGroupState state)
{
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        hooks_.published(name_);
        break;
    case AVAHI_ENTRY_GROUP_COLLISION:
        // A collision can still arrive after withdraw(), when there is nothing left to rename.
        if (service_)
            renameAfterCollision();
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
        fail(avahi_client_errno(client_));
        break;
    case AVAHI_ENTRY_GROUP_UNCOMMITED:
    case AVAHI_ENTRY_GROUP_REGISTERING:
        break;
    }
}

} // namespace pellow
