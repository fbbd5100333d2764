#pragma once

#include "platform/ClassicBluetooth.h"

#include <QDBusVirtualObject>
#include <QString>

namespace pellow::bluez {

// The worker's own pairing agent ("NoInputNoOutput"). It confirms and
// authorizes only the device being paired and only for bluetoothd; a request
// for a PIN code or passkey fails the pairing and is remembered.
class BluezPairingAgent final : public QDBusVirtualObject {
public:
    static inline const QString kPath = QStringLiteral("/com/pellow/worker/agent");
    static inline const QString kCapability = QStringLiteral("NoInputNoOutput");

    // bluezOwner: the unique bus name of bluetoothd, the only caller accepted.
    explicit BluezPairingAgent(QString bluezOwner);

    // The device whose pairing runs now; clears the remembered refusal.
    void expect(const QString &devicePath);
    ClassicBluetooth::RefusedInput refusedInput() const { return refused_; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;
    QString introspect(const QString &path) const override;

private:
    bool isExpectedDevice(const QDBusMessage &message) const;

    QString bluezOwner_;
    QString expected_;
    ClassicBluetooth::RefusedInput refused_ = ClassicBluetooth::RefusedInput::none;
};

} // namespace pellow::bluez
