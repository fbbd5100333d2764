#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellow::test {

// The avahi_probe program running on one test host; see AvahiProbe.cpp.
class AvahiProbe {
public:
    explicit AvahiProbe(std::unique_ptr<QProcess> process);
    ~AvahiProbe();

    void send(const QStringList &command);
    // The first line not yet taken whose fields start with these, waiting
    // for it up to the limit; lines before it stay for later calls.
    std::optional<QStringList> take(const QStringList &start, int limitMs = 10000);
    // Every line seen so far, taken or not.
    QStringList output() const { return all_; }
    bool isRunning() const { return process_->state() == QProcess::Running; }

private:
    void readLines();

    std::unique_ptr<QProcess> process_;
    QByteArray buffer_;
    QList<QStringList> untaken_;
    QStringList all_;
};

// Computers on one machine: a network namespace per host with its own
// system bus and avahi-daemon, the hosts joined by a bridge in a namespace
// of their own. Namespace names carry this process's id; everything is
// stopped by process id and the namespaces deleted when it goes.
class AvahiTestNetwork {
public:
    AvahiTestNetwork();
    ~AvahiTestNetwork();
    AvahiTestNetwork(const AvahiTestNetwork &) = delete;
    AvahiTestNetwork &operator=(const AvahiTestNetwork &) = delete;

    // Why this machine cannot run the network, or empty when it can.
    static QString unsupportedReason();

    // A host with address 169.254.10.N (N counts hosts from 1) and its
    // bus; the daemon comes with startDaemon. False with error() set on failure.
    bool addHost(const QString &host);
    bool startDaemon(const QString &host);
    void stopDaemon(const QString &host);
    std::unique_ptr<AvahiProbe> startProbe(const QString &host);
    // Runs a program inside the host's namespace on its bus and leaves it
    // running; its standard error is merged into its output.
    QProcess *startInHost(const QString &host, const QStringList &command);

    QString address(const QString &host) const;
    QString error() const { return error_; }

private:
    struct Host {
        QString netns;
        int index = 0;
        std::unique_ptr<QTemporaryDir> dir;
        std::unique_ptr<QProcess> bus;
        std::unique_ptr<QProcess> daemon;
        std::vector<std::unique_ptr<QProcess>> others;
        QString busAddress() const { return QStringLiteral("unix:path=") + dir->filePath(QStringLiteral("bus")); }
    };

    bool ensureBridge();
    bool run(const QStringList &command);
    bool fail(const QString &error);
    bool writeFixture(const QString &templateName, const QString &path, const QMap<QString, QString> &values);
    std::unique_ptr<QProcess> inHost(const Host &host, const QStringList &command,
                                     QProcess::ProcessChannelMode mode = QProcess::SeparateChannels) const;

    QString prefix_;
    QString bridge_;
    std::map<QString, Host> hosts_;
    QStringList namespaces_;
    QString error_;
};

} // namespace pellow::test
