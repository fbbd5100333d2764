#include "bluetooth/WorkerProtocol.h"

#include <gtest/gtest.h>

using namespace pellow;

TEST(WorkerProtocol, commandTextsAreCaseSensitiveAndWhole)
{
    for (auto command : {BluetoothWorkerCommand::connect, BluetoothWorkerCommand::listPaired,
                         BluetoothWorkerCommand::unregister})
        EXPECT_EQ(parseCommand(commandText(command)), command);
    EXPECT_EQ(commandText(BluetoothWorkerCommand::listPaired), QStringLiteral("listPaired"));
    for (const char *text : {"ListPaired", "listpaired", " connect", "connect ", ""})
        EXPECT_FALSE(parseCommand(QString::fromLatin1(text))) << text;
}

TEST(WorkerProtocol, encodedListKeepsMemberOrderAndDecodesBack)
{
    const QList<PairedDevicePayload> devices{
        {QStringLiteral("AA:BB"), QStringLiteral("Tab\tquote\" back\\ bell\x07 \u00e9\U0001F600"), true},
        {QStringLiteral("CC:DD"), QStringLiteral("Mouse"), false},
    };
    const std::optional<QByteArray> json = encodePairedDevices(devices);
    ASSERT_TRUE(json);
    EXPECT_TRUE(json->startsWith(R"([{"id":"AA:BB","name":"Tab\tquote\" back\\ bell\u0007 )"));
    EXPECT_TRUE(json->endsWith(R"(,{"id":"CC:DD","name":"Mouse","isConnected":false}])"));
    const DecodedPairedDevices decoded = decodePairedDevices(*json);
    EXPECT_TRUE(decoded.error.isEmpty());
    EXPECT_EQ(decoded.devices, devices);
    EXPECT_EQ(encodePairedDevices({}), QByteArray("[]"));
}

TEST(WorkerProtocol, decodingAcceptsAnyMemberOrderButNeedsAllThreeWithTheirTypes)
{
    const DecodedPairedDevices reordered =
        decodePairedDevices(R"([{"isConnected":true,"name":"Keyboard","id":"AA","extra":1}])");
    EXPECT_TRUE(reordered.error.isEmpty());
    EXPECT_EQ(reordered.devices, (QList<PairedDevicePayload>{{QStringLiteral("AA"), QStringLiteral("Keyboard"), true}}));

    for (const char *bad : {R"([{"id":"AA","name":"K"}])", R"([{"id":"AA","isConnected":false}])",
                            R"([{"name":"K","isConnected":false}])", R"([{"id":1,"name":"K","isConnected":false}])",
                            R"([{"id":"AA","name":"K","isConnected":"yes"}])",
                            R"([{"id":"AA","name":"K","isConnected":true},"x"])", R"({"id":"AA"})",
                            R"([{"id":"AA","name":"K","isConn)", ""}) {
        SCOPED_TRACE(bad);
        const DecodedPairedDevices decoded = decodePairedDevices(bad);
        EXPECT_FALSE(decoded.error.isEmpty());
        EXPECT_TRUE(decoded.devices.isEmpty());
    }
}
