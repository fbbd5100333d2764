/*
 * Builds a small network out of Linux network namespaces joined by a bridge, where each host has
 * its own D-Bus bus and can run avahi-daemon, probes and other programs. addHost comes first: it
 * makes the bridge if needed, then the namespace, link, addresses, configuration and bus that
 * startDaemon, startProbe and startInHost rely on. Setup steps report failure by returning false
 * through fail, which keeps the text for the caller. AvahiProbe wraps one child process and queues
 * its output lines until take asks for them. The network's destructor stops the processes before
 * it deletes the namespaces.
 */
#include "AvahiTestNetwork.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>

namespace pellow::test {

namespace {

// Bounds a single ip command, while the next limit bounds the start of a bus or daemon; both are
// in milliseconds.
constexpr int kCommandLimitMs = 10000;
constexpr int kDaemonLimitMs = 10000;

// Tells apart several networks made by one process; the process id in the prefix tells apart test
// runs.
std::atomic<int> networkCount{0};

// Asks the process to end, gives it three seconds to clean up and then kills it. One that is not
// running is left alone, so a second call does no harm.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

} // namespace

AvahiProbe::AvahiProbe(std::unique_ptr<QProcess> process) : process_(std::move(process)) {}

AvahiProbe::~AvahiProbe()
{
    // End of input makes the probe leave its event loop by itself. Force is used only if that
    // takes more than three seconds.
    process_->closeWriteChannel();
    if (!process_->waitForFinished(3000))
        stop(*process_);
}

void AvahiProbe::send(const QStringList &command)
{
    process_->write(command.join(QLatin1Char('\t')).toUtf8() + '\n');
    // QProcess buffers writes until an event loop or a wait call sends them, and the tests run no
    // event loop.
    process_->waitForBytesWritten(1000);
}

// Moves complete lines out of the buffer and leaves an unfinished one for the next call. Each line
// is stored twice: as text in all_, which keeps everything, and split into fields in untaken_,
// from which take removes.
void AvahiProbe::readLines()
{
    buffer_ += process_->readAllStandardOutput();
    for (qsizetype end; (end = buffer_.indexOf('\n')) >= 0; buffer_.remove(0, end + 1)) {
        const QString line = QString::fromUtf8(buffer_.left(end));
        all_.append(line);
        untaken_.append(line.split(QLatin1Char('\t')));
    }
}

// Returns the oldest untaken line whose first fields equal start, with all its fields. Lines that
// do not match stay queued in their order, so events can be asked for in another order than they
// came. Whole fields are compared: "Pellow-A" does not match "Pellow-A1", and a line shorter than
// start never matches.
std::optional<QStringList> AvahiProbe::take(const QStringList &start, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    for (;;) {
        readLines();
        for (qsizetype i = 0; i < untaken_.size(); ++i) {
            if (untaken_.at(i).mid(0, start.size()) == start)
                return untaken_.takeAt(i);
        }
        // This check comes after the search, so lines printed just before the probe ended can
        // still be found.
        if (deadline.hasExpired() || process_->state() == QProcess::NotRunning)
            return std::nullopt;
        // Waits in slices of 200 ms at most, so the state of the process is looked at again
        // regularly.
        process_->waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
    }
}

// With process id 4711, the first network's host a gets the namespace pellow-avahi-4711-0-a.
AvahiTestNetwork::AvahiTestNetwork() : prefix_(QStringLiteral("pellow-avahi-%1-%2-").arg(getpid()).arg(networkCount++))
{
}

AvahiTestNetwork::~AvahiTestNetwork()
{
    // Clients stop before the daemon and the daemon before its bus. All of them must be gone
    // before the namespaces are deleted, since a namespace lives on while a process is still in
    // it.
    for (auto &[name, host] : hosts_) {
        for (auto &process : host.others)
            stop(*process);
        if (host.daemon)
            stop(*host.daemon);
        if (host.bus)
            stop(*host.bus);
    }
    // Deleting a namespace takes its end of every veth pair with it.
    for (const QString &netns : std::as_const(namespaces_))
        QProcess::execute(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), netns});
}

namespace {

// Namespaces of earlier runs that died before cleaning up.
void deleteStaleNamespaces()
{
    QProcess list;
    list.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
    list.waitForFinished(kCommandLimitMs);
    // Captures the process id. The name ends at the first blank, because ip may print an id after
    // it.
    const QRegularExpression ours(QStringLiteral("^pellow-avahi-(\\d+)-\\S+"));
    for (const QString &line : QString::fromLocal8Bit(list.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = ours.match(line);
        // Signal 0 only tests whether the process exists. ESRCH alone proves it gone, so
        // namespaces of a test run still going on in parallel are kept.
        if (match.hasMatch() && kill(pid_t(match.captured(1).toInt()), 0) != 0 && errno == ESRCH)
            QProcess::execute(QStringLiteral("ip"),
                              {QStringLiteral("netns"), QStringLiteral("del"), match.captured(0)});
    }
}

// Returns an empty string if the tests can run here and the reason if they cannot. Root is checked
// first, because the steps further down create and delete namespaces.
QString probeMachine()
{
    if (geteuid() != 0)
        return QStringLiteral("network namespaces need root");
    for (const char *program : {"ip", "dbus-daemon", "avahi-daemon", "avahi-publish"}) {
        const QString name = QString::fromLatin1(program);
        // The second search covers directories for system programs that may be absent from PATH.
        if (QStandardPaths::findExecutable(name).isEmpty() &&
            QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty())
            return name + QStringLiteral(" is not installed");
    }
    deleteStaleNamespaces();
    // Root in a container may still be refused namespaces.
    const QString trial = QStringLiteral("pellow-avahi-%1-trial").arg(getpid());
    // The trial name also fits the pattern of deleteStaleNamespaces, so one left behind is removed
    // by a later run.
    QProcess add;
    add.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), trial});
    add.waitForFinished(kCommandLimitMs);
    if (add.exitStatus() != QProcess::NormalExit || add.exitCode() != 0)
        return QStringLiteral("cannot create a network namespace: ") +
               QString::fromLocal8Bit(add.readAllStandardError()).trimmed();
    QProcess::execute(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), trial});
    return {};
}

} // namespace

QString AvahiTestNetwork::unsupportedReason()
{
    // The static makes the check run once per process; later tests reuse its answer.
    static const QString reason = probeMachine();
    return reason;
}

// Returns false so that a caller can store the error and leave in one statement.
bool AvahiTestNetwork::fail(const QString &error)
{
    error_ = error;
    return false;
}

// Runs one command to its end without a shell, so arguments need no quoting. A timeout, a crash
// and a nonzero exit code all count as failure.
bool AvahiTestNetwork::run(const QStringList &command)
{
    QProcess process;
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(kCommandLimitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        // After a timeout the command may still be running; one that has ended is not affected.
        stop(process);
        return fail(command.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                    QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
    }
    return true;
}

// Copies a template to path and replaces each key of values wherever it occurs in the text.
bool AvahiTestNetwork::writeFixture(const QString &templateName, const QString &path,
                                    const QMap<QString, QString> &values)
{
    QFile in(qEnvironmentVariable("PELLOW_FIXTURES") + QStringLiteral("/avahi/") + templateName);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read fixture ") + in.fileName());
    QString text = QString::fromUtf8(in.readAll());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text.replace(it.key(), it.value());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
        return fail(QStringLiteral("cannot write ") + path);
    return true;
}

bool AvahiTestNetwork::ensureBridge()
{
    // bridge_ is set only at the very end, so a name in it means that the bridge is complete and
    // up.
    if (!bridge_.isEmpty())
        return true;
    const QString netns = prefix_ + QStringLiteral("net");
    if (!run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("add"), netns}))
        return false;
    // Noted as soon as it exists, so the destructor deletes it even if a later step fails.
    namespaces_.append(netns);
    const QString ip = QStringLiteral("ip");
    const QString n = QStringLiteral("-n");
    // With multicast snooping off the bridge passes multicast to all its ports, which mDNS between
    // the hosts depends on.
    if (!run({ip, n, netns, QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("br0"),
              QStringLiteral("type"), QStringLiteral("bridge"), QStringLiteral("mcast_snooping"),
              QStringLiteral("0")}) ||
        !run(
            {ip, n, netns, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("br0"), QStringLiteral("up")}))
        return false;
    bridge_ = netns;
    return true;
}

bool AvahiTestNetwork::addHost(const QString &name)
{
    if (!ensureBridge())
        return false;
    Host host;
    // Hosts are stored only once complete, so the numbers run 1, 2 and so on without gaps, and the
    // first host gets 169.254.10.1.
    host.index = int(hosts_.size()) + 1;
    host.netns = prefix_ + name;
    const QString ip = QStringLiteral("ip");
    const QString n = QStringLiteral("-n");
    const QString port = QStringLiteral("v") + name;
    if (!run({ip, QStringLiteral("netns"), QStringLiteral("add"), host.netns}))
        return false;
    namespaces_.append(host.netns);
    // One command creates both ends of the cable, eth0 in the host and the port in the bridge's
    // namespace. The order after that matters: duplicate address detection has to be off before
    // eth0 comes up, because that is when the kernel creates the link-local address.
    if (!run({ip, n, host.netns, QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("eth0"),
              QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), port,
              QStringLiteral("netns"), bridge_}) ||
        !run({ip, n, bridge_, QStringLiteral("link"), QStringLiteral("set"), port, QStringLiteral("master"),
              QStringLiteral("br0"), QStringLiteral("up")}) ||
        // Without duplicate address detection the link-local IPv6 address is usable at once.
        !run({ip, QStringLiteral("netns"), QStringLiteral("exec"), host.netns, QStringLiteral("sh"),
              QStringLiteral("-c"), QStringLiteral("echo 0 > /proc/sys/net/ipv6/conf/eth0/accept_dad")}) ||
        !run({ip, n, host.netns, QStringLiteral("addr"), QStringLiteral("add"),
              QStringLiteral("169.254.10.%1/16").arg(host.index), QStringLiteral("dev"), QStringLiteral("eth0")}) ||
        !run({ip, n, host.netns, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
              QStringLiteral("up")}) ||
        !run({ip, n, host.netns, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("eth0"),
              QStringLiteral("multicast"), QStringLiteral("on"), QStringLiteral("up")}))
        return false;

    // avahi started before the IPv6 address exists sometimes runs without IPv6.
    QDeadlineTimer deadline(5000);
    for (;;) {
        QProcess show;
        show.start(ip, {n, host.netns, QStringLiteral("-6"), QStringLiteral("addr"), QStringLiteral("show"),
                        QStringLiteral("dev"), QStringLiteral("eth0")});
        show.waitForFinished(kCommandLimitMs);
        const QByteArray out = show.readAllStandardOutput();
        // A tentative address is still being checked for duplicates and cannot be used yet.
        if (out.contains("fe80") && !out.contains("tentative"))
            break;
        if (deadline.hasExpired())
            return fail(QStringLiteral("no IPv6 link-local address on ") + host.netns);
        QThread::msleep(20);
    }

    // The daemon runs as the avahi user and must reach the bus socket.
    host.dir = std::make_unique<QTemporaryDir>();
    // QTemporaryDir gives access to its owner alone, so reading and entering are opened to others
    // here.
    QFile::setPermissions(host.dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                QFileDevice::ReadOther | QFileDevice::ExeOther);
    if (!writeFixture(QStringLiteral("bus.conf.in"), host.dir->filePath(QStringLiteral("bus.conf")),
                      {{QStringLiteral("@DIR@"), host.dir->path()}}) ||
        !writeFixture(QStringLiteral("avahi-daemon.conf.in"), host.dir->filePath(QStringLiteral("avahi.conf")),
                      // A host name of its own spares a host-name conflict on the link.
                      {{QStringLiteral("@HOST@"), QStringLiteral("pellow-test-%1-%2").arg(getpid()).arg(name)}}))
        return false;

    host.bus = std::make_unique<QProcess>();
    // --nofork keeps the bus a direct child, so that stop reaches it. It prints its address on
    // standard output, and a complete line there serves as the sign that it is up.
    host.bus->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + host.dir->filePath(QStringLiteral("bus.conf")),
                     QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QByteArray line;
    QDeadlineTimer busDeadline(kDaemonLimitMs);
    while (!line.contains('\n') && !busDeadline.hasExpired() && host.bus->waitForReadyRead(200))
        line += host.bus->readAllStandardOutput();
    if (!line.contains('\n'))
        return fail(QStringLiteral("the bus of %1 did not start: %2")
                        .arg(name, QString::fromLocal8Bit(host.bus->readAllStandardError())));
    // Comes last, so hosts_ holds only hosts whose bus has answered.
    hosts_.emplace(name, std::move(host));
    return true;
}

// Starts a command in the host's namespace with the host's own bus in place of the system bus,
// which is where Avahi's daemon and clients look for each other. The caller owns the process.
std::unique_ptr<QProcess> AvahiTestNetwork::inHost(const Host &host, const QStringList &command,
                                                   QProcess::ProcessChannelMode mode) const
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(mode);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), host.busAddress());
    process->setProcessEnvironment(env);
    process->start(QStringLiteral("ip"),
                   QStringList{QStringLiteral("netns"), QStringLiteral("exec"), host.netns} + command);
    // This covers the start of ip only; the command itself can still fail afterwards, so callers
    // watch its state or output.
    process->waitForStarted();
    return process;
}

bool AvahiTestNetwork::startDaemon(const QString &name)
{
    // The configuration path is passed as an argument after the script, where sh sees it as $0, so
    // it needs no escaping inside the script. The exec replaces the shell with the daemon, so that
    // stop signals the daemon itself.
    Host &host = hosts_.at(name);
    // ip netns exec gives the daemon a mount namespace of its own: a private
    // /run keeps its pid file and socket apart from every other daemon's.
    host.daemon = inHost(host, {QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("mount -n -t tmpfs tmpfs /run && exec avahi-daemon -f \"$0\""),
                                host.dir->filePath(QStringLiteral("avahi.conf"))});
    QByteArray log;
    QDeadlineTimer deadline(kDaemonLimitMs);
    // The log is collected because the two messages may come in separate reads. If the daemon
    // exits early, the loop ends and the error carries its log.
    while (!deadline.hasExpired() && host.daemon->state() != QProcess::NotRunning) {
        host.daemon->waitForReadyRead(200);
        log += host.daemon->readAllStandardError();
        // With multicast off the daemon runs but publishes nothing: wait for the interface.
        if (log.contains("Server startup complete") && log.contains("New relevant interface eth0.IPv4"))
            return true;
    }
    return fail(QStringLiteral("avahi-daemon of %1 did not start: %2").arg(name, QString::fromLocal8Bit(log)));
}

// Leaves the bus running, so probes in this host stay connected and can notice the daemon leaving
// and coming back. startDaemon may be called again afterwards.
void AvahiTestNetwork::stopDaemon(const QString &name)
{
    Host &host = hosts_.at(name);
    if (host.daemon)
        stop(*host.daemon);
    host.daemon.reset();
}

std::unique_ptr<AvahiProbe> AvahiTestNetwork::startProbe(const QString &name)
{
    auto probe = std::make_unique<AvahiProbe>(inHost(hosts_.at(name), {QStringLiteral(AVAHI_PROBE)}));
    // Without the ready line the probe is destroyed here, which also ends its process.
    if (!probe->take({QStringLiteral("ready")}))
        return nullptr;
    return probe;
}

QProcess *AvahiTestNetwork::startInHost(const QString &name, const QStringList &command)
{
    Host &host = hosts_.at(name);
    // Both output channels are merged so that the caller finds messages from either in one read.
    // The host keeps ownership, and the returned pointer stays valid until the network is
    // destroyed.
    host.others.push_back(inHost(host, command, QProcess::MergedChannels));
    return host.others.back().get();
}

QString AvahiTestNetwork::address(const QString &name) const
{
    // Has to match the address that addHost assigns from the same index.
    return QStringLiteral("169.254.10.%1").arg(hosts_.at(name).index);
}

} // namespace pellow::test
