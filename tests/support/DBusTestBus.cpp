#include "DBusTestBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QThread>
#include <QUuid>

namespace pellow::test {

namespace {
// Debian's python3 with python3-dbusmock; the python3 on PATH may be another one.
const QString kPython = QStringLiteral("/usr/bin/python3");
} // namespace

DBusTestBus::DBusTestBus() : daemon_(std::make_unique<QProcess>())
{
    daemon_->setProgram(QStringLiteral("dbus-daemon"));
    daemon_->setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    daemon_->setProcessChannelMode(QProcess::SeparateChannels);
    daemon_->start();
    if (!daemon_->waitForStarted(5000))
        return;
    QDeadlineTimer deadline(10000);
    QByteArray line;
    while (!deadline.hasExpired() && !line.contains('\n')) {
        daemon_->waitForReadyRead(100);
        line += daemon_->readAllStandardOutput();
    }
    address_ = QString::fromUtf8(line.trimmed());
    connectionName_ = QStringLiteral("pellow-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

DBusTestBus::~DBusTestBus()
{
    for (auto &mock : mocks_) {
        mock->terminate();
        if (!mock->waitForFinished(2000))
            mock->kill();
        mock->waitForFinished(1000);
    }
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
    if (daemon_->state() != QProcess::NotRunning) {
        daemon_->terminate();
        if (!daemon_->waitForFinished(2000))
            daemon_->kill();
        daemon_->waitForFinished(1000);
    }
}

QDBusConnection DBusTestBus::connection() const
{
    QDBusConnection existing(connectionName_);
    if (existing.isConnected())
        return existing;
    return QDBusConnection::connectToBus(address_, connectionName_);
}

QProcessEnvironment DBusTestBus::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    return env;
}

void DBusTestBus::exportAddresses() const
{
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
}

bool DBusTestBus::startTemplate(const QString &templateName, const QString &busName, const QString &parameters)
{
    if (!isRunning())
        return false;
    auto mock = std::make_unique<QProcess>();
    QStringList args{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"), templateName};
    if (!parameters.isEmpty())
        args << QStringLiteral("--parameters") << parameters;
    mock->setProgram(kPython);
    mock->setArguments(args);
    mock->setProcessEnvironment(environment());
    mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock->start();
    if (!mock->waitForStarted(5000))
        return false;
    mocks_.push_back(std::move(mock));
    return waitForName(busName);
}

bool DBusTestBus::waitForName(const QString &busName) const
{
    QDeadlineTimer deadline(15000);
    QDBusConnection bus = connection();
    while (!deadline.hasExpired()) {
        if (bus.interface()->isServiceRegistered(busName))
            return true;
        QThread::msleep(20);
    }
    return false;
}

QDBusMessage DBusTestBus::call(const QString &service, const QString &path, const QString &interface,
                               const QString &method, const QList<QVariant> &args) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    return connection().call(message, QDBus::Block, 10000);
}

} // namespace pellow::test
