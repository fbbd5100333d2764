#include "support/DBusTestBus.h"
#include "support/EventLoopWait.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace pellow::test;

namespace {

const QString kBusName = QStringLiteral("io.github.quendal.Pellow");
const QString kObjectPath = QStringLiteral("/io/github/quendal/Pellow");

struct PellowRun {
    bool finished = false;
    int status = -1;
    QString out;
    QString err;
};

// The real executable in a home and runtime directory of its own, with the
// session bus given (or none).
class PellowUser {
public:
    explicit PellowUser(const std::optional<QString> &sessionBus)
    {
        env_ = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
            env_.remove(QString::fromLatin1(name));
        env_.insert(QStringLiteral("HOME"), home_.path());
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral(".config")));
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env_.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.value_or(QStringLiteral("unix:path=/nonexistent")));
    }
    ~PellowUser() { stop(); }

    QString runtimeDir() const { return runtime_.path(); }

    // Starts the instance and waits until it answers.
    bool start()
    {
        instance_.setProcessEnvironment(env_);
        instance_.setProgram(qEnvironmentVariable("PELLOW_BINARY"));
        instance_.start();
        return instance_.waitForStarted(5000)
               && waitFor([&] { return run({QStringLiteral("--status")}).status == 0; }, 15000);
    }

    void stop()
    {
        if (instance_.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(instance_.processId()), SIGTERM);
        if (!instance_.waitForFinished(5000))
            instance_.kill();
        instance_.waitForFinished(2000);
    }

    bool isRunning() const { return instance_.state() == QProcess::Running; }
    QString instanceLog() { return QString::fromUtf8(instance_.readAllStandardError()); }

    PellowRun run(const QStringList &args) const
    {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start(qEnvironmentVariable("PELLOW_BINARY"), args);
        p.closeWriteChannel();
        PellowRun r;
        r.finished = p.waitForFinished(15000);
        if (!r.finished) {
            p.kill();
            p.waitForFinished();
        }
        r.status = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private:
    QTemporaryDir home_;
    QTemporaryDir runtime_;
    QProcessEnvironment env_;
    QProcess instance_;
};

// Without the journal, the instance's log lines come on its standard error.
bool logsToStandardError()
{
    return !QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket"));
}

class InstanceTest : public testing::Test {
protected:
    DBusTestBus bus;
};

TEST_F(InstanceTest, secondStartShowsTheRunningPopoverAndLeaves)
{
    ASSERT_TRUE(bus.isRunning());
    PellowUser user(bus.address());
    ASSERT_TRUE(user.start());

    const PellowRun second = user.run({});
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.status, 0);
    EXPECT_TRUE(user.isRunning());
    if (logsToStandardError()) {
        QString log;
        EXPECT_TRUE(waitFor([&] {
            log += user.instanceLog();
            return log.contains(QStringLiteral("Another start of Pellow asked for the popover"));
        }));
    }
}

TEST_F(InstanceTest, optionsDriveTheRunningInstance)
{
    ASSERT_TRUE(bus.isRunning());
    PellowUser user(bus.address());
    ASSERT_TRUE(user.start());

    PellowRun status = user.run({QStringLiteral("--status")});
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.out, QStringLiteral("State: unknown\nLast result: -\nDevices: none\nPeer: none\n"));

    // What the hotkey does: without managed devices, the device manager says so.
    EXPECT_EQ(user.run({QStringLiteral("--switch")}).status, 0);
    status = user.run({QStringLiteral("--status")});
    EXPECT_TRUE(status.out.contains(QStringLiteral("Last result: No devices configured\n"))) << status.out.toStdString();
}

TEST_F(InstanceTest, sessionBusInterfaceAnswersTheSameCommands)
{
    ASSERT_TRUE(bus.isRunning());
    PellowUser user(bus.address());
    ASSERT_TRUE(user.start());
    ASSERT_TRUE(waitFor([&] { return bus.connection().interface()->isServiceRegistered(kBusName).value(); }));

    const QDBusMessage status = bus.call(kBusName, kObjectPath, kBusName, QStringLiteral("Status"));
    ASSERT_EQ(status.type(), QDBusMessage::ReplyMessage);
    const QJsonObject report = QJsonDocument::fromJson(status.arguments().value(0).toString().toUtf8()).object();
    EXPECT_EQ(report.value(QStringLiteral("ownershipState")).toString(), QStringLiteral("unknown"));
    EXPECT_TRUE(report.value(QStringLiteral("peer")).isNull());

    EXPECT_EQ(bus.call(kBusName, kObjectPath, kBusName, QStringLiteral("Switch")).type(), QDBusMessage::ReplyMessage);
    const QDBusMessage after = bus.call(kBusName, kObjectPath, kBusName, QStringLiteral("Status"));
    EXPECT_TRUE(after.arguments().value(0).toString().contains(QStringLiteral("No devices configured")));
}

// No session bus: the lock and the control socket alone.
TEST_F(InstanceTest, withoutASessionBusTheLockAndSocketStillWork)
{
    PellowUser user(std::nullopt);
    ASSERT_TRUE(user.start());
    EXPECT_TRUE(QFileInfo::exists(user.runtimeDir() + QStringLiteral("/pellow.socket")));
    EXPECT_EQ(QFileInfo(user.runtimeDir() + QStringLiteral("/pellow.socket")).permissions()
                  & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
              QFileDevice::Permissions());

    const PellowRun second = user.run({});
    EXPECT_EQ(second.status, 0);
    EXPECT_TRUE(user.isRunning());
    EXPECT_EQ(user.run({QStringLiteral("--release")}).status, 0);
    EXPECT_EQ(user.run({QStringLiteral("--status")}).status, 0);
}

TEST_F(InstanceTest, optionsWithoutARunningInstanceSaySoAndFail)
{
    PellowUser user(bus.address());
    for (const char *option : {"--status", "--switch", "--release"}) {
        const PellowRun run = user.run({QString::fromLatin1(option)});
        EXPECT_EQ(run.status, 69) << option;
        EXPECT_EQ(run.err, QStringLiteral("pellow: Pellow is not running.\n")) << option;
        EXPECT_TRUE(run.out.isEmpty()) << option;
    }
}

// Once the instance has ended, a new start is the instance.
TEST_F(InstanceTest, theLockEndsWithTheInstance)
{
    PellowUser user(bus.address());
    ASSERT_TRUE(user.start());
    user.stop();
    EXPECT_FALSE(QFileInfo::exists(user.runtimeDir() + QStringLiteral("/pellow.socket")));
    EXPECT_EQ(user.run({QStringLiteral("--status")}).status, 69);
    ASSERT_TRUE(user.start());
}

TEST(CommandLineOptions, helpAndVersion)
{
    PellowUser user(std::nullopt);
    const PellowRun help = user.run({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    for (const char *option : {"--switch", "--release", "--status", "--help", "--version"})
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(option))) << option;
    EXPECT_EQ(user.run({QStringLiteral("-h")}).out, help.out);

    const PellowRun version = user.run({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("pellow "))) << version.out.toStdString();

    const PellowRun two = user.run({QStringLiteral("--status"), QStringLiteral("--switch")});
    EXPECT_EQ(two.status, 64);
    EXPECT_TRUE(two.err.contains(QStringLiteral("--help")));
}

} // namespace
