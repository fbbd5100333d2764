#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellow {

// The interface between the application and its worker process: the command
// line, the exit statuses and texts, and the JSON list of paired devices.
// Both sides are built from this file; it is plain C++, as the worker links
// no Qt. The application decodes the list in PairedDevicesDecoding.h.

// The first argument that selects worker mode.
inline constexpr const char kWorkerFlag[] = "--pellow-bluetooth-worker";

enum class BluetoothWorkerCommand { connect, listPaired, unregister };

const char *commandText(BluetoothWorkerCommand command);
// Whole text, case-sensitive.
std::optional<BluetoothWorkerCommand> parseCommand(std::string_view text);

namespace WorkerStatus {
inline constexpr int success = 0;
inline constexpr int connectFailed = 1;
inline constexpr int usage = 64;
inline constexpr int dataError = 65;
inline constexpr int notFound = 66;
inline constexpr int unavailable = 69;
inline constexpr int software = 70;
} // namespace WorkerStatus

// One element of the worker's JSON list; texts in UTF-8.
struct PairedDevicePayload {
    std::string id;
    std::string name;
    bool isConnected = false;

    bool operator==(const PairedDevicePayload &) const = default;
};

// The compact JSON array with members in the order "id", "name",
// "isConnected"; none when a text is not UTF-8.
std::optional<std::string> encodePairedDevices(const std::vector<PairedDevicePayload> &devices);

} // namespace pellow
