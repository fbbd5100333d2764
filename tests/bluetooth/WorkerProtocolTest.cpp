/*
 * Pins down the texts that pass between the worker and its caller: the command words and the JSON
 * list of paired devices. What the encoder writes is given to the decoder and must come back
 * equal, and broken lists must give an error and no devices.
 */
#include "bluetooth/WorkerProtocol.h"
#include "bluetooth/PairedDevicesDecoding.h"

#include <gtest/gtest.h>

using namespace pellow;

TEST(WorkerProtocol, commandTextsAreCaseSensitiveAndWhole)
{
    for (auto command :
         {BluetoothWorkerCommand::connect, BluetoothWorkerCommand::listPaired, BluetoothWorkerCommand::unregister})
        EXPECT_EQ(parseCommand(commandText(command)), command);
    // The round trip above would pass with other spellings too, so one word is fixed here.
    EXPECT_STREQ(commandText(BluetoothWorkerCommand::listPaired), "listPaired");
    // Blanks around a command are refused, not trimmed.
    for (const char *text : {"ListPaired", "listpaired", " connect", "connect ", ""})
        EXPECT_FALSE(parseCommand(text)) << text;
}

TEST(WorkerProtocol, encodedListKeepsMemberOrderAndDecodesBack)
{
    // The name mixes characters that JSON must escape with others outside ASCII. The blank after
    // \x07 also ends that hex escape.
    const std::vector<PairedDevicePayload> devices{
        {"AA:BB", "Tab\tquote\" back\\ bell\x07 \u00e9\U0001F600", true},
        {"CC:DD", "Mouse", false},
    };
    const std::optional<std::string> json = encodePairedDevices(devices);
    ASSERT_TRUE(json);
    // Stops before the first character outside ASCII, which is left to the round trip below.
    EXPECT_TRUE(json->starts_with(R"([{"id":"AA:BB","name":"Tab\tquote\" back\\ bell\u0007 )"));
    EXPECT_TRUE(json->ends_with(R"(,{"id":"CC:DD","name":"Mouse","isConnected":false}])"));
    const DecodedPairedDevices decoded = decodePairedDevices(QByteArray::fromStdString(*json));
    EXPECT_TRUE(decoded.error.isEmpty());
    QList<BluetoothPeripheral> expected;
    for (const PairedDevicePayload &device : devices)
        expected.append({QString::fromStdString(device.id), QString::fromStdString(device.name), device.isConnected});
    EXPECT_EQ(decoded.devices, expected);
    EXPECT_EQ(encodePairedDevices({}), std::string("[]"));
}

TEST(WorkerProtocol, decodingAcceptsAnyMemberOrderButNeedsAllThreeWithTheirTypes)
{
    // The extra member is ignored, not refused.
    const DecodedPairedDevices reordered =
        decodePairedDevices(R"([{"isConnected":true,"name":"Keyboard","id":"AA","extra":1}])");
    EXPECT_TRUE(reordered.error.isEmpty());
    EXPECT_EQ(reordered.devices,
              (QList<BluetoothPeripheral>{{QStringLiteral("AA"), QStringLiteral("Keyboard"), true}}));

    // Covers missing members, wrong types, an object in place of the array, cut-off text and empty
    // input. The list with one good device followed by "x" shows that a single bad entry rejects
    // the whole list.
    for (const char *bad :
         {R"([{"id":"AA","name":"K"}])", R"([{"id":"AA","isConnected":false}])",
          R"([{"name":"K","isConnected":false}])", R"([{"id":1,"name":"K","isConnected":false}])",
          R"([{"id":"AA","name":"K","isConnected":"yes"}])", R"([{"id":"AA","name":"K","isConnected":true},"x"])",
          R"({"id":"AA"})", R"([{"id":"AA","name":"K","isConn)", ""}) {
        SCOPED_TRACE(bad);
        const DecodedPairedDevices decoded = decodePairedDevices(bad);
        EXPECT_FALSE(decoded.error.isEmpty());
        EXPECT_TRUE(decoded.devices.isEmpty());
    }
}
