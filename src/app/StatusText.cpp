/*
 * Parses the report and builds the text from top to bottom, passing each string taken from it
 * through shown(), which escapes control characters. Input that does not parse is replaced by a
 * default value and goes through the same steps.
 */
#include "app/StatusText.h"

#include "core/JsonReader.h"
#include "core/Utf8Text.h"

namespace pellow {

namespace {

std::string shown(const json::Value &object, std::string_view key)
{
    return utf8::escapedControls(object.text(key));
}

} // namespace

std::string formatStatusReport(std::string_view json)
{
    const json::Value report = json::parse(json).value_or(json::Value());
    std::string text =
        "State: " + shown(report, "ownershipState") + (report.flag("isSwitching") ? " (switching)" : "") + "\n";
    const std::string lastResult = shown(report, "lastResult");
    text += "Last result: " + (lastResult.empty() ? std::string("-") : lastResult) + "\n";
    const json::Value *devices = report.member("devices");
    const bool anyDevice = devices && !devices->items.empty();
    text += anyDevice ? "Devices:\n" : "Devices: none\n";
    if (anyDevice) {
        // A connected device named Keys with address A1 gives "  Keys (A1): connected".
        for (const json::Value &device : devices->items)
            text += "  " + shown(device, "name") + " (" + shown(device, "address") +
                    "): " + (device.flag("connected") ? "connected" : "disconnected") + "\n";
    }
    const json::Value *peer = report.member("peer");
    // A missing key and a peer without members both count as no peer.
    if (!peer || peer->members.empty()) {
        text += "Peer: none\n";
    } else {
        // Without a host the brackets go too: "Peer: Desk: reachable".
        const std::string host = shown(*peer, "host");
        text += "Peer: " + shown(*peer, "name") + (host.empty() ? "" : " (" + host + ")") + ": " +
                (peer->flag("reachable") ? "reachable" : "waiting") + "\n";
    }
    return text;
}

} // namespace pellow
