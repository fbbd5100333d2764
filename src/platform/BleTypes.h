#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace pellow {

// The state of the Bluetooth Low Energy adapter behind a role's manager; the
// numbers are the ones log lines print.
enum class BleManagerState {
    unknown = 0,
    resetting = 1,
    unsupported = 2,
    unauthorized = 3,
    poweredOff = 4,
    poweredOn = 5,
};

// The text of a failed operation, as the system describes it; nothing on success.
using BleError = std::optional<QString>;

// One advertisement (or scan response) of a peripheral seen while scanning.
struct BleAdvertisement {
    // The peripheral's identifier, stable while the system knows the device
    // (with BlueZ: the device's object path).
    QString peripheral;
    // The local name carried by the advertisement, if any.
    std::optional<QString> localName;
    // The name the system knows the peripheral by, if any.
    std::optional<QString> name;
    QList<QUuid> serviceUuids;
};

// GATT characteristic properties, as their bits in the GATT declaration.
enum BleCharacteristicProperty : unsigned {
    bleRead = 0x02,   // read
    bleWrite = 0x08,  // write with response
    bleNotify = 0x10, // notifications
};

struct BleCharacteristicDefinition {
    QUuid uuid;
    unsigned properties = 0; // BleCharacteristicProperty bits
    // What a read gives, for a readable characteristic.
    QByteArray value = {};
};

// A primary service and its characteristics, in the order given.
struct BleServiceDefinition {
    QUuid uuid;
    QList<BleCharacteristicDefinition> characteristics;
};

// The ATT result a peripheral answers a write request with.
enum class BleAttResult {
    success = 0x00,
    requestNotSupported = 0x06,
};

// One write request from a central to a local characteristic.
struct BleWriteRequest {
    // Names the request in BlePeripheralManager::respond.
    quint64 id = 0;
    // The writing central's identifier (with BlueZ: the device's object path).
    QString central;
    QUuid characteristic;
    // Nothing when the write carried no value.
    std::optional<QByteArray> value;
};

} // namespace pellow
