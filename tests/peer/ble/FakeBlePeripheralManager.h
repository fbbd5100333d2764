/*
 * Stands in for the GATT server: what the role publishes, advertises, acknowledges and notifies is
 * stored for the test to compare. Nothing is confirmed by itself, so a test emits serviceAdded or
 * readyToUpdateSubscribers when the role should go on. Acknowledgements of writes and
 * notifications are kept apart, since a write may get the first without the second.
 */
#pragma once

#include "platform/BlePeripheralManager.h"

#include <QList>

namespace pellow::test {

// Records what the role asks of the GATT server; tests emit its signals to
// play the centrals.
class FakeBlePeripheralManager : public BlePeripheralManager {
public:
    struct Response {
        quint64 id;
        BleAttResult result;
        bool operator==(const Response &) const = default;
    };
    struct Notification {
        QUuid characteristic;
        QByteArray value;
        QString central;
        bool operator==(const Notification &) const = default;
    };

    BleManagerState state() const override { return currentState; }
    void addService(const BleServiceDefinition &service) override { addedServices.append(service); }
    // Leaves addedServices as it is, which makes that list a history of publications and not the
    // set now published.
    void removeAllServices() override { ++removals; }
    void startAdvertising(const QString &localName, const QList<QUuid> &serviceUuids) override
    {
        advertisedName = localName;
        advertisedServices = serviceUuids;
        isAdvertising = true;
    }
    void stopAdvertising() override { isAdvertising = false; }
    void respond(quint64 requestId, BleAttResult result) override { responses.append({requestId, result}); }
    bool notify(const QUuid &characteristic, const QByteArray &value, const QString &central) override
    {
        // Models a full transmit queue: the refused value is not recorded, and the false return
        // tells the role to keep it for later.
        if (transmitQueueFull)
            return false;
        notifications.append({characteristic, value, central});
        return true;
    }

    void setState(BleManagerState state)
    {
        // Stored before the signal, so a slot that calls state() sees the new value.
        currentState = state;
        Q_EMIT stateChanged(state);
    }
    // A central writes; the id is the count of writes so far.
    void write(const QString &central, const QUuid &characteristic, std::optional<QByteArray> value)
    {
        // The count is raised before use, so the first write has id 1. A value of nullopt plays a
        // write request that carries no data.
        Q_EMIT writeRequested({++writes, central, characteristic, std::move(value)});
    }

    BleManagerState currentState = BleManagerState::poweredOn;
    QList<BleServiceDefinition> addedServices;
    int removals = 0;
    QString advertisedName;
    QList<QUuid> advertisedServices;
    bool isAdvertising = false;
    quint64 writes = 0;
    QList<Response> responses;
    QList<Notification> notifications;
    bool transmitQueueFull = false;
};

} // namespace pellow::test
