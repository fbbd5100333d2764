/*
 * Brings up several simulated Bluetooth computers, each a private D-Bus daemon with a mock
 * org.bluez service, joined by one Python process. start() launches the mocks first and the
 * joining process last, and fault() needs both. Names, addresses and object paths are all derived
 * from the computer's index, so tests and mocks agree on them.
 */
#include "BleAir.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace pellow::test {

namespace {
const QString kAir = QStringLiteral("com.pellow.test.Air");

QString fixture(const QString &name)
{
    return qEnvironmentVariable("PELLOW_FIXTURES") + QStringLiteral("/ble/") + name;
}
} // namespace

BleAir::BleAir(std::vector<Computer> computers, QString notifySockets)
    : computers_(std::move(computers)), notifySockets_(std::move(notifySockets))
{
    for (size_t i = 0; i < computers_.size(); ++i)
        buses_.push_back(std::make_unique<DBusTestBus>());
}

// The air process stops before the buses it is joined to; those go with buses_ after this body,
// once the connections handed out by connection() are closed.
BleAir::~BleAir()
{
    if (air_.state() != QProcess::NotRunning) {
        air_.terminate();
        if (!air_.waitForFinished(2000))
            air_.kill();
        air_.waitForFinished(1000);
    }
    for (const QString &connection : connections_)
        QDBusConnection::disconnectFromBus(connection);
}

QString BleAir::name(int computer)
{
    return QString(QChar(u'a' + computer));
}

// Index 1 gives "0A:00:00:00:00:02". The number is decimal and padded to two digits, so the form
// holds for up to 99 computers.
QString BleAir::address(int computer)
{
    return QStringLiteral("0A:00:00:00:00:%1").arg(computer + 1, 2, 10, QLatin1Char('0'));
}

QString BleAir::adapterPath()
{
    return QStringLiteral("/org/bluez/hci0");
}

// Index 1 gives "/org/bluez/hci0/dev_0A_00_00_00_00_02".
QString BleAir::devicePath(int computer)
{
    return adapterPath() + QStringLiteral("/dev_") + address(computer).replace(QLatin1Char(':'), QLatin1Char('_'));
}

bool BleAir::start()
{
    QStringList airArgs{fixture(QStringLiteral("air.py"))};
    for (size_t i = 0; i < computers_.size(); ++i) {
        const int computer = int(i);
        const QJsonObject parameters{
            {QStringLiteral("address"), address(computer)},     {QStringLiteral("alias"), name(computer)},
            {QStringLiteral("adapter"), computers_[i].adapter}, {QStringLiteral("le"), computers_[i].le},
            {QStringLiteral("deny"), computers_[i].deny},       {QStringLiteral("notify_sockets"), notifySockets_}};
        DBusTestBus &computerBus = bus(computer);
        if (!computerBus.isRunning() ||
            !computerBus.startTemplate(fixture(QStringLiteral("pellow_ble.py")), QStringLiteral("org.bluez"),
                                       QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact))))
            return false;
        airArgs << QStringLiteral("--computer") << name(computer) << address(computer) << computerBus.address();
    }
    air_.setProgram(QStringLiteral("/usr/bin/python3"));
    air_.setArguments(airArgs);
    air_.setProcessChannelMode(QProcess::ForwardedChannels);
    air_.start();
    if (!air_.waitForStarted(5000))
        return false;
    // A started process has not necessarily joined the buses yet; its name on each bus shows that
    // it has, and fault() calls it by that name.
    for (auto &computerBus : buses_)
        if (!computerBus->waitForName(kAir))
            return false;
    return true;
}

QDBusConnection BleAir::connection(int computer)
{
    // Qt keeps connections by name for the whole process and would return the existing one for a
    // reused name; the random part makes each call's connection separate.
    const QString name = QStringLiteral("pellow-ble-%1-").arg(computer) + QUuid::createUuid().toString(QUuid::Id128);
    connections_.push_back(name);
    return QDBusConnection::connectToBus(bus(computer).address(), name);
}

bool BleAir::fault(int computer, const QString &fault)
{
    const QDBusMessage reply = bus(computer).call(kAir, QStringLiteral("/com/pellow/test/Air"), kAir,
                                                  QStringLiteral("Fault"), {name(computer), fault});
    // An error reply, such as the one for a time-out, gives false.
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace pellow::test
