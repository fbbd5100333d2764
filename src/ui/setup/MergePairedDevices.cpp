#include "ui/setup/MergePairedDevices.h"

#include <QCollator>
#include <QMap>

#include <algorithm>

namespace pellow::ui {

namespace {
const QString kUnknownDevice = QStringLiteral("Unknown Device");
} // namespace

QList<BluetoothPeripheral> mergePairedDevices(const QList<BluetoothPeripheral> &scanned,
                                              const QList<BluetoothPeripheral> &managed, const QSet<QString> &selected)
{
    QMap<QString, BluetoothPeripheral> byAddress;
    for (const BluetoothPeripheral &device : scanned)
        byAddress.insert(device.id, device);
    for (const BluetoothPeripheral &m : managed) {
        const auto it = byAddress.find(m.id);
        if (it == byAddress.end()) {
            byAddress.insert(m.id, m);
            continue;
        }
        if (it->name == it->id || it->name == kUnknownDevice)
            it->name = m.name;
        it->isConnected = it->isConnected || m.isConnected;
    }

    // The "C" locale collates by code point and ignores the numeric mode;
    // names still sort as a person reads them there.
    const QLocale system = QLocale::system();
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<BluetoothPeripheral> merged = byAddress.values();
    // Stable, so equal names keep the address order and the list does not shuffle between scans.
    std::stable_sort(merged.begin(), merged.end(), [&](const BluetoothPeripheral &a, const BluetoothPeripheral &b) {
        const bool aSelected = selected.contains(a.id);
        if (aSelected != selected.contains(b.id))
            return aSelected;
        if (a.isConnected != b.isConnected)
            return a.isConnected;
        return collator.compare(a.name, b.name) < 0;
    });
    return merged;
}

} // namespace pellow::ui
