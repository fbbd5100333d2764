/*
 * Runs a dbus-daemon and python3-dbusmock processes as children and talks to them over one named
 * connection. The constructor blocks until the daemon has printed its address; address_ stays
 * empty if it does not, and startTemplate() then refuses to run. Each mock is kept in mocks_ with
 * its bus name, which stopTemplate() and mockLog() look it up by. Calls to the mocks go through
 * call(), which blocks for the reply.
 */
#include "DBusTestBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QThread>
#include <QUuid>

#include <algorithm>

namespace pellow::test {

namespace {
// Debian's python3 with python3-dbusmock; the python3 on PATH may be another one.
const QString kPython = QStringLiteral("/usr/bin/python3");
} // namespace

DBusTestBus::DBusTestBus(const QString &configFile) : daemon_(std::make_unique<QProcess>())
{
    daemon_->setProgram(QStringLiteral("dbus-daemon"));
    daemon_->setArguments(
        {configFile.isEmpty() ? QStringLiteral("--session") : QStringLiteral("--config-file=") + configFile,
         QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    daemon_->setProcessChannelMode(QProcess::SeparateChannels);
    daemon_->start();
    if (!daemon_->waitForStarted(5000))
        return;
    QDeadlineTimer deadline(10000);
    QByteArray line;
    // The address comes on standard output and may arrive in pieces, so reading goes on until the
    // line is complete.
    while (!deadline.hasExpired() && !line.contains('\n')) {
        daemon_->waitForReadyRead(100);
        line += daemon_->readAllStandardOutput();
    }
    address_ = QString::fromUtf8(line.trimmed());
    // Qt's connection names are shared by the whole process, so each bus needs a unique one to
    // live beside others.
    connectionName_ = QStringLiteral("pellow-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// Mocks and this process's connection go before the daemon, so none of them loses its bus while
// still in use. connectionName_ is empty when the daemon never started.
DBusTestBus::~DBusTestBus()
{
    for (Mock &mock : mocks_)
        stop(*mock.process);
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
    if (daemon_->state() != QProcess::NotRunning)
        stop(*daemon_);
}

// Asks first and kills after 2 s. The last wait collects a killed process and returns at once for
// one that has already ended.
void DBusTestBus::stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(2000))
        process.kill();
    process.waitForFinished(1000);
}

// The first call opens the connection; later calls find it by name and share it.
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
    // Errors go straight to the test's own output, while standard output stays in the pipe for
    // mockLog() to read.
    mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock->start();
    if (!mock->waitForStarted(5000))
        return false;
    // Recorded before the wait, so that the destructor also stops a mock whose name never appears
    // on the bus.
    mocks_.push_back({busName, std::move(mock), {}});
    return waitForName(busName);
}

QString DBusTestBus::mockLog(const QString &busName)
{
    for (Mock &mock : mocks_) {
        if (mock.busName != busName)
            continue;
        // A zero wait takes in output that is already there without needing the event loop.
        // Reading empties the pipe, so log keeps the earlier text and each call returns everything
        // so far.
        mock.process->waitForReadyRead(0);
        mock.log += QString::fromUtf8(mock.process->readAllStandardOutput());
        return mock.log;
    }
    return {};
}

bool DBusTestBus::stopTemplate(const QString &busName)
{
    const auto it = std::find_if(mocks_.begin(), mocks_.end(), [&](const Mock &m) { return m.busName == busName; });
    if (it == mocks_.end())
        return false;
    // The process must be stopped before erase() destroys its QProcess. An unknown busName has
    // returned false above, without waiting.
    stop(*it->process);
    mocks_.erase(it);
    return waitForName(busName, false);
}

bool DBusTestBus::waitForName(const QString &busName, bool present) const
{
    QDeadlineTimer deadline(15000);
    QDBusConnection bus = connection();
    while (!deadline.hasExpired()) {
        // Asks the daemon every 20 ms; with present false the same test waits for the name to go.
        if (bus.interface()->isServiceRegistered(busName) == present)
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

// A failed call and an empty log both give an empty list, so a caller cannot tell them apart by
// the result.
QList<QVariantList> DBusTestBus::methodCalls(const QString &service, const QString &path, const QString &method) const
{
    const QDBusMessage reply =
        call(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetMethodCalls"), {method});
    QList<QVariantList> calls;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    // a(tav): the time of each call and its arguments
    const QDBusArgument log = reply.arguments().constFirst().value<QDBusArgument>();
    // The reads must follow the reply's signature step by step: the array, then in each structure
    // the time before the arguments. The time is read only to get past it.
    log.beginArray();
    while (!log.atEnd()) {
        quint64 time = 0;
        QVariantList args;
        log.beginStructure();
        log >> time >> args;
        log.endStructure();
        calls.append(args);
    }
    log.endArray();
    return calls;
}

} // namespace pellow::test
