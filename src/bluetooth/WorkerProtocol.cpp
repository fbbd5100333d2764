/*
 * Converts worker commands to and from their command-line words and writes the paired devices as
 * compact JSON. The JSON is built by appending to one string, and a text that is not valid UTF-8
 * abandons the whole list.
 */
#include "bluetooth/WorkerProtocol.h"

#include "core/Utf8Text.h"

#include <cstdio>

namespace pellow {

namespace {

bool appendJsonString(std::string &out, std::string_view text)
{
    if (!utf8::isValid(text))
        return false;
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return true;
}

} // namespace

const char *commandText(BluetoothWorkerCommand command)
{
    switch (command) {
    case BluetoothWorkerCommand::connect:
        return "connect";
    case BluetoothWorkerCommand::listPaired:
        return "listPaired";
    case BluetoothWorkerCommand::unregister:
        return "unregister";
    }
    return "";
}

std::optional<BluetoothWorkerCommand> parseCommand(std::string_view text)
{
    // Comparing with commandText keeps both directions on the same words. A new command must be
    // added to this list too, or its word will not be recognised.
    for (auto command :
         {BluetoothWorkerCommand::connect, BluetoothWorkerCommand::listPaired, BluetoothWorkerCommand::unregister})
        if (text == commandText(command))
            return command;
    return std::nullopt;
}

// The members go out in their own order, which a generic JSON writer would sort.
std::optional<std::string> encodePairedDevices(const std::vector<PairedDevicePayload> &devices)
{
    std::string out("[");
    for (size_t i = 0; i < devices.size(); ++i) {
        const PairedDevicePayload &device = devices[i];
        // The comma goes before every element but the first, so an empty list gives [].
        out += i ? ",{\"id\":" : "{\"id\":";
        if (!appendJsonString(out, device.id))
            return std::nullopt;
        out += ",\"name\":";
        if (!appendJsonString(out, device.name))
            return std::nullopt;
        out += device.isConnected ? ",\"isConnected\":true}" : ",\"isConnected\":false}";
    }
    out += ']';
    return out;
}

} // namespace pellow
