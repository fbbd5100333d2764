/*
 * Sets up a mocked BlueZ over D-Bus and runs the worker as a separate process against it. Call
 * start first, then add an adapter and its devices, run the worker, and look at its output
 * together with the state and events of the mock. The environment variables PELLOW_FIXTURES and
 * PELLOW_BINARY say where the mock's script and the executable are.
 */
#pragma once

#include "support/DBusTestBus.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

namespace pellow::test {

// Pellow's BlueZ mock (tests/fixtures/bluez/pellow_bluez.py) on a private bus,
// and the real pellow executable run as a worker against it.
class MockBluez {
public:
    // Check finished first: after a timeout the worker was killed, and status is not an exit
    // status it chose.
    struct Run {
        bool finished = false;
        int status = -1;
        QByteArray out;
        QByteArray err;
    };

    // For example, AA:BB:CC:DD:EE:01 on hci0 becomes /org/bluez/hci0/dev_AA_BB_CC_DD_EE_01. Only
    // the address is put in upper case, not the adapter.
    static QString devicePath(const QString &address, const QString &adapter = QStringLiteral("hci0"))
    {
        return QStringLiteral("/org/bluez/%1/dev_%2")
            .arg(adapter, QString(address).replace(QLatin1Char(':'), QLatin1Char('_')).toUpper());
    }

    bool start()
    {
        return bus.isRunning() &&
               bus.startTemplate(qEnvironmentVariable("PELLOW_FIXTURES") + QStringLiteral("/bluez/pellow_bluez.py"),
                                 QStringLiteral("org.bluez"));
    }

    QDBusMessage mock(const QString &method, const QList<QVariant> &args = {}) const
    {
        return bus.call(QStringLiteral("org.bluez"), QStringLiteral("/"), QStringLiteral("org.bluez.Mock"), method,
                        args);
    }

    void addAdapter(const QString &name = QStringLiteral("hci0")) const
    {
        mock(QStringLiteral("AddAdapter"), {name, QStringLiteral("pellow-test")});
    }

    // A device of hci0, paired and connected as asked.
    QString addDevice(const QString &address, const QString &alias, bool paired, bool connected = false,
                      const QString &adapter = QStringLiteral("hci0")) const
    {
        // Comes first because the pairing and connection calls refer to the device by its address.
        mock(QStringLiteral("AddDevice"), {adapter, address, alias});
        if (paired)
            mock(QStringLiteral("PairDevice"), {adapter, address, 0x2540});
        if (connected)
            mock(QStringLiteral("ConnectDevice"), {adapter, address});
        return devicePath(address, adapter);
    }

    void updateProperties(const QString &path, const QString &interface, const QVariantMap &props) const
    {
        // Sent to the object's own path, while mock talks to the root object.
        bus.call(QStringLiteral("org.bluez"), path, QStringLiteral("org.freedesktop.DBus.Mock"),
                 QStringLiteral("UpdateProperties"), {interface, props});
    }

    QVariant property(const QString &path, const QString &interface, const QString &name) const
    {
        const QDBusMessage reply =
            bus.call(QStringLiteral("org.bluez"), path, QStringLiteral("org.freedesktop.DBus.Properties"),
                     QStringLiteral("Get"), {interface, name});
        // Get returns its value wrapped in a D-Bus variant, so it is unwrapped here. With no value
        // the result is an invalid QVariant, which toBool turns into false.
        return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first().value<QDBusVariant>().variant();
    }

    QStringList events() const
    {
        const QDBusMessage reply = mock(QStringLiteral("Events"));
        return reply.arguments().isEmpty() ? QStringList() : reply.arguments().first().toStringList();
    }

    // Starts the worker; the caller waits.
    void startWorker(QProcess &process, const QStringList &args, const QByteArray &input,
                     const QProcessEnvironment &env) const
    {
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("PELLOW_BINARY"),
                      QStringList{QStringLiteral("--pellow-bluetooth-worker")} + args);
        process.waitForStarted(5000);
        process.write(input);
        // Gives the worker the end of its input after the written bytes. Without it, a worker that
        // reads to the end would keep waiting, also when the input is empty.
        process.closeWriteChannel();
    }

    Run runWorker(const QStringList &args, const QByteArray &input = {}) const
    {
        // Uses the environment of the test bus as it is; the other overload lets a test change it
        // first.
        return runWorker(args, input, bus.environment());
    }

    Run runWorker(const QStringList &args, const QByteArray &input, const QProcessEnvironment &env) const
    {
        QProcess process;
        startWorker(process, args, input, env);
        Run run;
        run.finished = process.waitForFinished(20000);
        // A hanging worker is stopped here, so that a test fails instead of blocking, and the
        // output it wrote until then can still be read below.
        if (!run.finished) {
            process.kill();
            process.waitForFinished(2000);
        }
        run.status = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    DBusTestBus bus;
};

} // namespace pellow::test
