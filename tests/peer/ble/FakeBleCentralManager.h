/*
 * Stands in for the radio on the central side: commands from the role are noted in calls and
 * change the stored state, but no signal is emitted in return. A test therefore decides when, and
 * whether, a connection, discovery or reply happens, by emitting the inherited signals itself. The
 * calls list keeps the order across all peripherals.
 */
#pragma once

#include "platform/BleCentralManager.h"

#include <QHash>
#include <QStringList>

namespace pellow::test {

// Records the role's calls as short texts ("connect P", "write P HEALTH_CHECK")
// and keeps each peripheral's connection state as the test sets it; tests
// emit its signals to play the peripherals.
class FakeBleCentralManager : public BleCentralManager {
public:
    BleManagerState state() const override { return currentState; }
    void startScan(const QList<QUuid> &serviceUuids, bool allowDuplicates) override
    {
        scannedServices = serviceUuids;
        scanAllowsDuplicates = allowDuplicates;
        isScanning = true;
        ++scans;
        calls.append(QStringLiteral("startScan"));
    }
    // Leaves no entry in calls, so a test that cares about the end of a scan has to look at
    // isScanning.
    void stopScan() override { isScanning = false; }
    PeripheralState peripheralState(const QString &peripheral) const override
    {
        // A peripheral that was never connected or set by a test counts as disconnected.
        return states.value(peripheral, PeripheralState::disconnected);
    }
    void connectPeripheral(const QString &peripheral) override
    {
        // Stays connecting until a test or a cancel changes it; a test may also overwrite it to
        // make the manager disagree with what the role believes.
        states.insert(peripheral, PeripheralState::connecting);
        calls.append("connect " + peripheral);
    }
    void cancelConnection(const QString &peripheral) override
    {
        // Takes effect at once and without a disconnect signal.
        states.insert(peripheral, PeripheralState::disconnected);
        calls.append("cancel " + peripheral);
    }
    void discoverServices(const QString &peripheral, const QList<QUuid> &) override
    {
        calls.append("discoverServices " + peripheral);
    }
    void discoverCharacteristics(const QString &peripheral, const QUuid &, const QList<QUuid> &) override
    {
        calls.append("discoverCharacteristics " + peripheral);
    }
    void setNotifyValue(const QString &peripheral, const QUuid &, const QUuid &, bool enabled) override
    {
        calls.append(QStringLiteral("notify %1 %2").arg(peripheral, enabled ? "on" : "off"));
    }
    void writeValue(const QString &peripheral, const QUuid &, const QUuid &, const QByteArray &value) override
    {
        calls.append(QStringLiteral("write %1 %2").arg(peripheral, QString::fromUtf8(value)));
    }

    BleManagerState currentState = BleManagerState::poweredOn;
    QHash<QString, PeripheralState> states;
    QList<QUuid> scannedServices;
    bool scanAllowsDuplicates = false;
    bool isScanning = false;
    // Counts starts and is never reset, so a repeated startScan shows here even while isScanning
    // stays true.
    int scans = 0;
    QStringList calls;
};

} // namespace pellow::test
