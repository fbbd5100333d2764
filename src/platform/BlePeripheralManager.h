#pragma once

#include "platform/BleTypes.h"

#include <QObject>

namespace pellow {

// The GATT server and advertiser of the local adapter: one application with
// services of its own, advertised under a local name. Signals arrive on the
// main thread, and the results of a call are signalled later, never from
// inside the call.
class BlePeripheralManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The adapter's current state; changes come with stateChanged().
    virtual BleManagerState state() const = 0;
    // Publishes the service, replacing any added before; serviceAdded() reports the result.
    virtual void addService(const BleServiceDefinition &service) = 0;
    // Withdraws every service added; writes to them stop arriving.
    virtual void removeAllServices() = 0;
    // Advertises the local name and service UUIDs, replacing any advertisement running.
    virtual void startAdvertising(const QString &localName, const QList<QUuid> &serviceUuids) = 0;
    // Ends the advertisement; does nothing when none runs.
    virtual void stopAdvertising() = 0;
    // Answers the write request with that id; each request is answered once.
    virtual void respond(quint64 requestId, BleAttResult result) = 0;
    // Sends the value as a notification of the characteristic to that central
    // (where the system can address one); false when the transmit queue is
    // full, and readyToUpdateSubscribers() follows once there is room.
    virtual bool notify(const QUuid &characteristic, const QByteArray &value, const QString &central) = 0;

Q_SIGNALS:
    void stateChanged(pellow::BleManagerState state);
    // The service of the last addService(): error is nothing on success.
    void serviceAdded(const QUuid &service, const pellow::BleError &error);
    // A central wrote a characteristic of ours; answer it with respond().
    void writeRequested(const pellow::BleWriteRequest &request);
    // A notify() refused for a full queue may be tried again.
    void readyToUpdateSubscribers();
    void centralSubscribed(const QString &central, const QUuid &characteristic);
    void centralUnsubscribed(const QString &central, const QUuid &characteristic);
};

} // namespace pellow
