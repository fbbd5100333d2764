/*
 * Works out the adapter and its state afresh from the object tree each time the tree reports a
 * change, rather than tracking single events. update() is the one place that writes path_ and
 * state_, and it signals only real differences, so repeated or unrelated tree events stay silent.
 * The constructor runs it once after connecting, so a tree that is already loaded counts at once.
 */
#include "platform/linux/bluez/BluezLeAdapter.h"

#include <algorithm>

namespace pellow::bluez {

BluezLeAdapter::BluezLeAdapter(BluezObjectTree &tree, QObject *parent) : QObject(parent), tree_(tree)
{
    connect(&tree_, &BluezObjectTree::reloaded, this, &BluezLeAdapter::update);
    connect(&tree_, &BluezObjectTree::interfacesAdded, this, &BluezLeAdapter::update);
    connect(&tree_, &BluezObjectTree::interfacesRemoved, this, &BluezLeAdapter::update);
    connect(&tree_, &BluezObjectTree::propertiesChanged, this, [this](const QString &path, const QString &interface) {
        if (path == path_ && interface == kAdapterInterface)
            update();
    });
    update();
}

void BluezLeAdapter::update()
{
    QStringList adapters = tree_.paths(kAdapterInterface);
    std::sort(adapters.begin(), adapters.end(), adapterPathOrder);
    const QString path = adapters.value(0);

    // Stands for missing, and for present without an adapter or without the LE advertising
    // interface.
    BleManagerState state = BleManagerState::unsupported;
    switch (tree_.status()) {
    case BluezObjectTree::Status::unknown:
        state = BleManagerState::unknown;
        break;
    case BluezObjectTree::Status::lost:
        state = BleManagerState::resetting;
        break;
    case BluezObjectTree::Status::denied:
        state = BleManagerState::unauthorized;
        break;
    case BluezObjectTree::Status::missing:
        break;
    case BluezObjectTree::Status::present:
        if (!path.isEmpty() && tree_.has(path, kAdvertisingManagerInterface))
            state = tree_.property(path, kAdapterInterface, QStringLiteral("Powered")).toBool()
                        ? BleManagerState::poweredOn
                        : BleManagerState::poweredOff;
        break;
    }

    // Path before state: in a slot of adapterChanged(), path() is already the new one while
    // state() still gives the old.
    const bool adapterChange = path != path_;
    path_ = path;
    if (adapterChange)
        Q_EMIT adapterChanged();
    if (state != state_) {
        state_ = state;
        Q_EMIT stateChanged(state_);
    }
}

} // namespace pellow::bluez
