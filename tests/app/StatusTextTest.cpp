/*
 * Checks the text that a JSON status report becomes, and how a request line to the running
 * instance splits into a command and an optional moment. Both are pure conversions from a string,
 * so the tests need no setup and share no state.
 */
#include "app/StatusText.h"
#include "app/InstanceChannel.h"

#include <gtest/gtest.h>

using namespace pellow;

// Names come from devices and peers, anyone's to choose: `--status` writes
// their control characters out instead of handing them to the terminal.
TEST(StatusText, namesAndResultsReachTheTerminalEscaped)
{
    const std::string report = R"({"ownershipState":"thisMac","isSwitching":true,"lastResult":"Connected!\u0007",
        "devices":[{"address":"AA:BB:CC:00:00:01","name":"Key\u001b]0;owned\u0007board\n\u0000x","connected":true},
                   {"address":"AA:BB:CC:00:00:02","name":"Track\u009b2Jpad","connected":false}],
        "peer":{"id":"X","name":"Lap\u001b[2Jtop\r","host":"fe80::1%eth0\u001b","reachable":true}})";
    EXPECT_EQ(formatStatusReport(report),
              "State: thisMac (switching)\n"
              "Last result: Connected!\\x07\n"
              "Devices:\n"
              "  Key\\x1B]0;owned\\x07board\\n\\x00x (AA:BB:CC:00:00:01): connected\n"
              "  Track\\u009B2Jpad (AA:BB:CC:00:00:02): disconnected\n"
              "Peer: Lap\\x1B[2Jtop\\r (fe80::1%eth0\\x1B): reachable\n");
}

TEST(StatusText, aReportWithoutDevicesOrPeer)
{
    EXPECT_EQ(formatStatusReport(R"({"ownershipState":"otherMac","isSwitching":false,"lastResult":"",
                                     "devices":[],"peer":{"id":"X","name":"Desk","host":null,"reachable":false}})"),
              "State: otherMac\nLast result: -\nDevices: none\nPeer: Desk: waiting\n");
    // Leaving out isSwitching reads as not switching, and leaving out lastResult prints the same
    // "-" as an empty one.
    EXPECT_EQ(formatStatusReport(R"({"ownershipState":"unknown","devices":[],"peer":null})"),
              "State: unknown\nLast result: -\nDevices: none\nPeer: none\n");
}

TEST(InstanceRequest, theCommandAndTheMomentItsClientGivesUp)
{
    const struct {
        const char *line;
        const char *command;
        std::optional<std::int64_t> giveUpAt;
    } cases[] = {
        {"Switch 123456789", "Switch", 123456789},
        {" Status 5 \r", "Status", 5},
        {"Switch", "Switch", std::nullopt},
        {"Switch soon", "Switch soon", std::nullopt},
        {"Switch 12x", "Switch 12x", std::nullopt},
        {"Switch 99999999999999999999999", "Switch 99999999999999999999999", std::nullopt},
        {"", "", std::nullopt},
    };
    // Only a last word that is wholly a number fitting 64 bits is split off: " Status 5 \r" gives
    // "Status" and 5, while "Switch 12x" stays whole as the command with no moment.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const InstanceChannel::Request request = InstanceChannel::parseRequest(c.line);
        EXPECT_EQ(request.command, c.command);
        EXPECT_EQ(request.giveUpAt, c.giveUpAt);
    }
}
