/*
 * Tests the notifier at two levels. The table tests give it stub devices, peer and computer name
 * plus a RecordingCenter that answers inside the call, so titles, permission handling and log
 * lines can be checked right after the notify call. The bus tests swap in the real
 * FreedesktopNotificationCenter on a private D-Bus daemon, where delivery is asynchronous and
 * results must be awaited with waitFor. They cover a server that is running, one that is missing
 * and one that the bus starts on demand.
 */
#include "switching/PellowNotifier.h"
#include "bluetooth/DeviceStore.h"
#include "peer/PeerLink.h"
#include "platform/ComputerName.h"
#include "platform/NotificationCenter.h"
#include "platform/linux/desktop/FreedesktopNotificationCenter.h"
#include "support/DBusTestBus.h"
#include "support/EventLoopWait.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pellow::test {
namespace {

using Status = NotificationCenter::AuthorizationStatus;
using Error = NotificationCenter::Error;

// Supplies only the device list. The queue methods drop their completions, so code under test that
// waited for one would not go on.
class StubDevices final : public DeviceStore {
public:
    QList<BluetoothPeripheral> devices;

    QList<BluetoothPeripheral> peripherals() const override { return devices; }
    ConnectionStatus connectionStatus() const override { return ConnectionStatus::allDisconnected; }
    void queueConnect(const BluetoothPeripheral &, std::function<void()>) override {}
    void queueUnregister(const BluetoothPeripheral &, std::function<void(bool)>) override {}
};

// With peer left unset it acts as if no computer had been saved. Commands vanish without an
// answer.
class StubPeerLink final : public PeerLink {
public:
    std::optional<NetworkDevice> peer;

    std::optional<NetworkDevice> activePeer() const override { return peer; }
    void sendCommand(DeviceCommand, std::function<void(bool)>) override {}
};

// Both names start empty, so a test that sets just one of them exercises the fallback between the
// two.
class StubComputerName final : public ComputerName {
public:
    QString localized;
    QString host;

    QString localizedName() const override { return localized; }
    QString hostName() const override { return host; }
};

// Answers at once, as configured, and records what was posted.
class RecordingCenter final : public NotificationCenter {
public:
    Status status = Status::authorized;
    bool grants = true;
    Error requestError;
    Error postError;
    int requests = 0;
    QStringList posted;

    void getAuthorizationStatus(std::function<void(Status)> completion) override { completion(status); }
    void requestAuthorization(std::function<void(bool, Error)> completion) override
    {
        // Counted so that a case can prove the user is asked once when the status is undetermined
        // and not at all otherwise.
        ++requests;
        completion(grants, requestError);
    }
    void post(const QString &title, std::function<void(Error)> completion) override
    {
        // The title is recorded before the result is given, so a post that ends in postError still
        // appears in posted.
        posted << title;
        completion(postError);
    }
};

QList<BluetoothPeripheral> devicesNamed(const QStringList &names)
{
    QList<BluetoothPeripheral> devices;
    // The list size before each append becomes the last part of the id, padded to two digits: the
    // first device gets AA:BB:CC:DD:EE:00, the second AA:BB:CC:DD:EE:01. Ids thus differ even when
    // names repeat.
    for (const QString &name : names)
        devices.append({QStringLiteral("AA:BB:CC:DD:EE:%1").arg(devices.size(), 2, 10, QLatin1Char('0')), name, false});
    return devices;
}

NetworkDevice peerNamed(const QString &name)
{
    NetworkDevice peer;
    peer.id = QStringLiteral("peer-1");
    peer.name = name;
    return peer;
}

// Selects the notify method a table row calls, so that the three methods can share one test body.
enum class Notice { movedHere, someMovedHere, movedToOtherMac };

struct TitleCase {
    const char *label;
    QStringList deviceNames;
    QString localizedName;
    QString hostName;
    // Without a value no peer is saved at all, which is not the same as a saved peer with an empty
    // name.
    std::optional<QString> peerName;
    Notice notice;
    QString title;
};

class NotifierTitleTest : public ::testing::TestWithParam<TitleCase> {};

// Sets up the stubs from the row, makes one notify call and reads the title from the center. No
// waiting is needed because RecordingCenter completes every step before the call returns.
TEST_P(NotifierTitleTest, ComposesTheTitle)
{
    const TitleCase &c = GetParam();
    StubDevices devices;
    devices.devices = devicesNamed(c.deviceNames);
    StubPeerLink peerLink;
    if (c.peerName)
        peerLink.peer = peerNamed(*c.peerName);
    StubComputerName computer;
    computer.localized = c.localizedName;
    computer.host = c.hostName;
    RecordingCenter center;
    PellowNotifier notifier(devices, peerLink, computer, center);

    switch (c.notice) {
    case Notice::movedHere:
        notifier.notifyDevicesMovedHere();
        break;
    case Notice::someMovedHere:
        notifier.notifySomeDevicesMovedHere();
        break;
    case Notice::movedToOtherMac:
        notifier.notifyDevicesMovedToOtherMac();
        break;
    }
    // Comparing the whole list also catches a title that is posted twice or not at all.
    EXPECT_EQ(center.posted, QStringList{c.title});
}

const QString kAnn = QStringLiteral("Ann's Desk");

// The rows pin down the order of choices. A device word is found in any letter case, and trackpad
// wins over mouse: "Mouse Trackpad Combo" gives "Trackpad". A single device without a known word
// keeps its own name, while none or several become "Devices". For the computer, a non-empty
// localized name comes first, then the host name, then "this Mac". Labels become test names, so
// they must be unique and contain only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Titles, NotifierTitleTest,
    ::testing::Values(
        TitleCase{"TrackpadAnyCase",
                  {"Magic TRACKPAD 2"},
                  kAnn,
                  "desk",
                  "Studio",
                  Notice::movedHere,
                  "Trackpad moved to Ann's Desk"},
        TitleCase{"Mouse", {"Magic Mouse"}, kAnn, "desk", "Studio", Notice::movedHere, "Mouse moved to Ann's Desk"},
        TitleCase{
            "Keyboard", {"Ann's keyboard"}, kAnn, "desk", "Studio", Notice::movedHere, "Keyboard moved to Ann's Desk"},
        TitleCase{"TrackpadBeforeMouse",
                  {"Mouse Trackpad Combo"},
                  kAnn,
                  "desk",
                  "Studio",
                  Notice::movedHere,
                  "Trackpad moved to Ann's Desk"},
        TitleCase{"NoWordKeepsTheName",
                  {"MX Vertical"},
                  kAnn,
                  "desk",
                  "Studio",
                  Notice::movedHere,
                  "MX Vertical moved to Ann's Desk"},
        TitleCase{"NoDevices", {}, kAnn, "desk", "Studio", Notice::movedHere, "Devices moved to Ann's Desk"},
        TitleCase{"ThreeDevices",
                  {"Magic Trackpad", "Magic Mouse", "Magic Keyboard"},
                  kAnn,
                  "desk",
                  "Studio",
                  Notice::movedHere,
                  "Devices moved to Ann's Desk"},
        // The pretty name is there, so the host name is not used even though it trims to nothing.
        TitleCase{"NameOfOnlySpaces",
                  {"Magic Trackpad"},
                  "   ",
                  "desk-01",
                  "Studio",
                  Notice::movedHere,
                  "Trackpad moved to this Mac"},
        TitleCase{"HostNameWhenNoPrettyName",
                  {"Magic Trackpad"},
                  "",
                  "desk-01",
                  "Studio",
                  Notice::movedHere,
                  "Trackpad moved to desk-01"},
        TitleCase{"NoNameAtAll", {"Magic Trackpad"}, "", "", "Studio", Notice::movedHere, "Trackpad moved to this Mac"},
        TitleCase{
            "NameTrimmed", {"Magic Trackpad"}, " Ann\n", "desk", "Studio", Notice::movedHere, "Trackpad moved to Ann"},
        TitleCase{"SomeMovedHere",
                  {"Magic Trackpad", "Magic Keyboard"},
                  kAnn,
                  "desk",
                  "Studio",
                  Notice::someMovedHere,
                  "Some devices moved to Ann's Desk"},
        TitleCase{
            "ToPeer", {"Magic Keyboard"}, kAnn, "desk", "Studio", Notice::movedToOtherMac, "Keyboard moved to Studio"},
        TitleCase{"NoSavedPeer",
                  {"Magic Trackpad", "Magic Mouse"},
                  kAnn,
                  "desk",
                  std::nullopt,
                  Notice::movedToOtherMac,
                  "Devices moved to the other Mac"}),
    [](const ::testing::TestParamInfo<TitleCase> &info) { return std::string(info.param.label); });

struct PermissionCase {
    const char *label;
    Status status;
    bool grants;
    Error requestError;
    Error postError;
    // Tells whether the title reached the center, not whether delivery worked: DeliveryFailed
    // expects true here together with an error line.
    bool posted;
    int requests;
    // Both lists are compared in full, so an empty one demands that nothing was logged at that
    // level.
    QStringList infoLines;
    QStringList errorLines;
};

class NotifierPermissionTest : public ::testing::TestWithParam<PermissionCase> {};

// Device and computer name stay fixed, so the title is the same wherever one is expected and the
// rows differ only in how the center answers.
TEST_P(NotifierPermissionTest, HandlesEachPermissionState)
{
    const PermissionCase &c = GetParam();
    // Created ahead of the notifier so that it is already capturing when the notify call logs.
    LogCapture logs;
    StubDevices devices;
    devices.devices = devicesNamed({"Magic Trackpad"});
    StubPeerLink peerLink;
    StubComputerName computer;
    computer.localized = kAnn;
    RecordingCenter center;
    center.status = c.status;
    center.grants = c.grants;
    center.requestError = c.requestError;
    center.postError = c.postError;
    PellowNotifier notifier(devices, peerLink, computer, center);

    notifier.notifyDevicesMovedHere();

    EXPECT_EQ(center.posted, c.posted ? QStringList{"Trackpad moved to Ann's Desk"} : QStringList{});
    EXPECT_EQ(center.requests, c.requests);
    EXPECT_EQ(logs.messages(QStringLiteral("Notifications"), log::Level::Info), c.infoLines);
    EXPECT_EQ(logs.messages(QStringLiteral("Notifications"), log::Level::Error), c.errorLines);
}

// Authorized, provisional and ephemeral all post without asking. Denied has grants set to true,
// yet expects no request and no post, so an earlier refusal is not asked about again. The Unknown
// row casts a number to Status to reach the handling of a status the notifier does not recognize.
// On a first request, a plain refusal stays silent, while a refusal with an error text is logged
// as an error.
INSTANTIATE_TEST_SUITE_P(
    Permissions, NotifierPermissionTest,
    ::testing::Values(PermissionCase{"Authorized", Status::authorized, true, {}, {}, true, 0, {}, {}},
                      PermissionCase{"Provisional", Status::provisional, true, {}, {}, true, 0, {}, {}},
                      PermissionCase{"Ephemeral", Status::ephemeral, true, {}, {}, true, 0, {}, {}},
                      PermissionCase{"Denied",
                                     Status::denied,
                                     true,
                                     {},
                                     {},
                                     false,
                                     0,
                                     {"Notification skipped because authorization was denied"},
                                     {}},
                      PermissionCase{"Unknown",
                                     static_cast<Status>(7),
                                     true,
                                     {},
                                     {},
                                     false,
                                     0,
                                     {"Notification skipped because authorization status is unknown"},
                                     {}},
                      PermissionCase{"FirstTimeAllowed", Status::notDetermined, true, {}, {}, true, 1, {}, {}},
                      PermissionCase{
                          "FirstTimeRefusedSilently", Status::notDetermined, false, {}, {}, false, 1, {}, {}},
                      PermissionCase{"FirstTimeRequestFailed",
                                     Status::notDetermined,
                                     false,
                                     QStringLiteral("no prompt"),
                                     {},
                                     false,
                                     1,
                                     {},
                                     {"Notification authorization failed: no prompt"}},
                      PermissionCase{"DeliveryFailed",
                                     Status::authorized,
                                     true,
                                     {},
                                     QStringLiteral("server gone"),
                                     true,
                                     0,
                                     {},
                                     {"Notification delivery failed: server gone"}}),
    [](const ::testing::TestParamInfo<PermissionCase> &info) { return std::string(info.param.label); });

// Gives each test its own bus, log capture and stubs. Members are destroyed in reverse order, so
// the stubs go first, then the bus, and the log capture last.
class NotifierOnBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // bus that did not start.
        ASSERT_TRUE(bus.isRunning());
        devices.devices = devicesNamed({"Magic Trackpad"});
        computer.localized = kAnn;
    }

    const QString service = QStringLiteral("org.freedesktop.Notifications");
    const QString path = QStringLiteral("/org/freedesktop/Notifications");
    LogCapture logs;
    DBusTestBus bus;
    StubDevices devices;
    StubPeerLink peerLink;
    StubComputerName computer;
};

// Sends one notice in each direction through the real center and inspects the raw Notify arguments
// that the mock server received.
TEST_F(NotifierOnBusTest, PostsTitleOnlyWithDefaultSoundAndReplacesNothing)
{
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("notification_daemon"), service));
    FreedesktopNotificationCenter center(bus.connection());
    PellowNotifier notifier(devices, peerLink, computer, center);

    notifier.notifyDevicesMovedHere();
    // Saved only after the first notice, whose title names this computer and does not need the
    // peer. The second title takes "Studio" from it.
    peerLink.peer = peerNamed(QStringLiteral("Studio"));
    notifier.notifyDevicesMovedToOtherMac();

    QList<QVariantList> calls;
    // The calls travel over the bus after the notify methods return, so the condition fetches the
    // list anew on each check until both have arrived. The last fetched list stays in calls for
    // the loop below.
    ASSERT_TRUE(
        waitFor([&] { return (calls = bus.methodCalls(service, path, QStringLiteral("Notify"))).size() == 2; }));
    QStringList summaries;
    for (const QVariantList &args : calls) {
        // Notify has eight parameters in the desktop notification specification. The count is
        // asserted before the arguments are read by position, since reading past the end of the
        // list is not allowed.
        ASSERT_EQ(args.size(), 8);
        EXPECT_EQ(args.at(0).toString(), "Pellow");
        // Zero asks for a new notification, so the second notice does not overwrite the first.
        EXPECT_EQ(args.at(1).toUInt(), 0u) << "replaces_id";
        EXPECT_EQ(args.at(2).toString(), "pellow") << "app_icon: the installed icon's name";
        EXPECT_EQ(args.at(4).toString(), "") << "body";
        // A map nested in a D-Bus message can arrive as an undecoded QDBusArgument, which
        // qdbus_cast unpacks into a QVariantMap.
        const QVariantMap hints = qdbus_cast<QVariantMap>(args.at(6));
        EXPECT_EQ(hints.value(QStringLiteral("sound-name")).toString(), "message-new-instant");
        EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(), "pellow");
        summaries << args.at(3).toString();
    }
    // Two deliveries in flight at once may reach the server in either order.
    summaries.sort();
    EXPECT_EQ(summaries, QStringList({"Trackpad moved to Ann's Desk", "Trackpad moved to Studio"}));
    EXPECT_TRUE(logs.messages(QStringLiteral("Notifications")).isEmpty());
}

// The missing server must be reported with its own error text, and the log must hold nothing
// besides that.
TEST_F(NotifierOnBusTest, NoNotificationServerIsLoggedAsMissingNotAsDenied)
{
    // A bus that cannot start the notification servers installed on this machine.
    QTemporaryDir dir;
    // The directory object is declared before the bus, so the configuration file is still there
    // until the daemon has been shut down.
    QFile config(dir.filePath(QStringLiteral("bus.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The configuration names no service directory, so the daemon does not pick up the activation
    // files of the machine's desktop.
    config.write(
        "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // Closing flushes the text to disk; the daemon started on the next line has to find the
    // complete file.
    config.close();
    DBusTestBus bare(config.fileName());
    ASSERT_TRUE(bare.isRunning());
    // Checks the precondition: if this bus could start a server, the notice might be delivered and
    // the expected error would not appear.
    ASSERT_FALSE(bare.connection().interface()->activatableServiceNames().value().contains(service));
    FreedesktopNotificationCenter center(bare.connection());
    PellowNotifier notifier(devices, peerLink, computer, center);

    notifier.notifyDevicesMovedHere();

    const QString missing = QStringLiteral(
        "Notification authorization failed: No notification service (org.freedesktop.Notifications) on the session "
        "bus");
    // The error is logged only after an answer from the bus, so the test has to wait for it. On a
    // timeout the captured lines are printed to show what was logged instead.
    EXPECT_TRUE(waitFor([&] { return logs.contains(QStringLiteral("Notifications"), log::Level::Error, missing); }))
        << logs.messages(QStringLiteral("Notifications")).join(" | ").toStdString();
    // An exact match of all levels, so an additional "denied" line or a repeated error would fail
    // here.
    EXPECT_EQ(logs.messages(QStringLiteral("Notifications")), QStringList{missing});
}

// A private bus whose daemon can start a notification server on demand, as a
// desktop's session bus does for servers that are installed but not running.
class ActivatableServerBus {
public:
    ActivatableServerBus()
    {
        // Session bus daemons look for activation files in dbus-1/services below XDG_DATA_HOME, so
        // a temporary data directory is enough to offer a server to this bus alone.
        const QString services = dataHome_.filePath(QStringLiteral("dbus-1/services"));
        QDir().mkpath(services);
        QFile file(services + QStringLiteral("/org.freedesktop.Notifications.service"));
        if (file.open(QIODevice::WriteOnly))
            file.write(
                "[D-BUS Service]\nName=org.freedesktop.Notifications\n"
                "Exec=/usr/bin/python3 -m dbusmock --template notification_daemon\n");
        file.close(); // on disk before the daemon reads it
        // The daemon reads its service directories from the environment it starts with.
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        // qgetenv returns an empty array both for an unset variable and for an empty one. This
        // flag keeps them apart, so that the restore below brings back exactly the earlier state.
        const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dataHome_.path().toUtf8());
        // Must be created between setting and restoring the variable, because the daemon inherits
        // the environment as it is at its start.
        bus_ = std::make_unique<DBusTestBus>();
        // Environment variables belong to the whole process; left in place, the temporary path
        // would leak into tests that run later and outlive its directory.
        if (wasSet)
            qputenv("XDG_DATA_HOME", saved);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // The reference is valid only as long as this object lives.
    DBusTestBus &bus() { return *bus_; }

private:
    // Declared before bus_ and therefore destroyed after it, so the service file outlasts the
    // daemon that may still need it.
    QTemporaryDir dataHome_;
    std::unique_ptr<DBusTestBus> bus_;
};

// Covers the gap between a running and a missing server: the notifier must get the server started
// and still deliver the title, without logging a failure.
TEST(NotifierActivationTest, StartsAnActivatableServerThatIsNotRunning)
{
    LogCapture logs;
    ActivatableServerBus activatable;
    DBusTestBus &bus = activatable.bus();
    ASSERT_TRUE(bus.isRunning());
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    // Both preconditions matter. A server already running would make the activation untested, and
    // one that cannot be started would turn this into the missing-server case.
    ASSERT_FALSE(bus.connection().interface()->isServiceRegistered(service).value());
    ASSERT_TRUE(bus.connection().interface()->activatableServiceNames().value().contains(service));
    StubDevices devices;
    devices.devices = devicesNamed({"Magic Keyboard"});
    StubPeerLink peerLink;
    StubComputerName computer;
    // Only the host name is set, so the title falls back to it and becomes "Keyboard moved to
    // desk-01".
    computer.host = QStringLiteral("desk-01");
    FreedesktopNotificationCenter center(bus.connection());
    PellowNotifier notifier(devices, peerLink, computer, center);

    notifier.notifyDevicesMovedHere();

    QList<QVariantList> calls;
    // The wait spans the launch of the mock server process as well as the delivery, since Notify
    // can be recorded only once that server is up.
    ASSERT_TRUE(waitFor([&] {
        return (calls = bus.methodCalls(service, QStringLiteral("/org/freedesktop/Notifications"),
                                        QStringLiteral("Notify")))
                   .size() == 1;
    }));
    // Position 3 of the Notify arguments is the summary, which carries the title.
    EXPECT_EQ(calls.constFirst().at(3).toString(), "Keyboard moved to desk-01");
    EXPECT_TRUE(logs.messages(QStringLiteral("Notifications")).isEmpty());
}

} // namespace
} // namespace pellow::test
