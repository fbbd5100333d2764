#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace pellow {

// The interface between the application and its worker process: the command
// line, the exit statuses and texts, and the JSON list of paired devices.
// Both sides are built from this file.

// The first argument that selects worker mode.
inline constexpr const char kWorkerFlag[] = "--pellow-bluetooth-worker";

enum class BluetoothWorkerCommand { connect, listPaired, unregister };

QString commandText(BluetoothWorkerCommand command);
// Whole text, case-sensitive.
std::optional<BluetoothWorkerCommand> parseCommand(const QString &text);

namespace WorkerStatus {
inline constexpr int success = 0;
inline constexpr int connectFailed = 1;
inline constexpr int usage = 64;
inline constexpr int dataError = 65;
inline constexpr int notFound = 66;
inline constexpr int unavailable = 69;
inline constexpr int software = 70;
} // namespace WorkerStatus

// One element of the worker's JSON list.
struct PairedDevicePayload {
    QString id;
    QString name;
    bool isConnected = false;

    bool operator==(const PairedDevicePayload &) const = default;
};

// The compact JSON array with members in the order "id", "name",
// "isConnected"; none when a text cannot be encoded.
std::optional<QByteArray> encodePairedDevices(const QList<PairedDevicePayload> &devices);

struct DecodedPairedDevices {
    QList<PairedDevicePayload> devices;
    QString error; // empty on success
};

// Members in any order; every element needs all three with their types.
DecodedPairedDevices decodePairedDevices(const QByteArray &json);

} // namespace pellow
