#pragma once

#include "support/DBusTestBus.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

namespace pellow::test {

// Computers whose Bluetooth LE meets over a pretend air: each has a private
// bus with a mock bluetoothd of its own (tests/fixtures/ble/pellow_ble.py),
// and one air process (tests/fixtures/ble/air.py) joins all the buses and
// carries advertisements, links, writes and notifications between them.
class BleAir {
public:
    struct Computer {
        bool adapter = true;
        bool le = true;
        bool deny = false;
    };

    // "shared" notification sockets as BlueZ 5.66 has them, or "per-device".
    explicit BleAir(std::vector<Computer> computers = {{}, {}}, QString notifySockets = QStringLiteral("shared"));
    ~BleAir();

    bool start();

    static QString name(int computer);
    static QString address(int computer);
    // The object path of that computer's device as every other computer's bluetoothd shows it.
    static QString devicePath(int computer);
    static QString adapterPath();

    DBusTestBus &bus(int computer) { return *buses_.at(size_t(computer)); }
    // A connection to that computer's bus for the objects under test, apart
    // from the one that drives the mocks.
    QDBusConnection connection(int computer);

    // One of the faults of air.py or pellow_ble.py, for that computer.
    bool fault(int computer, const QString &fault);

private:
    std::vector<Computer> computers_;
    QString notifySockets_;
    std::vector<std::unique_ptr<DBusTestBus>> buses_;
    std::vector<QString> connections_;
    QProcess air_;
};

} // namespace pellow::test
