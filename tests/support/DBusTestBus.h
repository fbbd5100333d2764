#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace pellow::test {

// A private D-Bus daemon for one test, with python3-dbusmock services on it.
// The same bus stands in for the system bus and the session bus.
class DBusTestBus {
public:
    // configFile: a bus configuration of the test's own instead of the
    // standard session bus (which also offers the services installed here).
    explicit DBusTestBus(const QString &configFile = {});
    ~DBusTestBus();

    bool isRunning() const { return !address_.isEmpty(); }
    QString address() const { return address_; }

    // A connection of this process to the bus.
    QDBusConnection connection() const;

    // Starts a dbusmock template (for example "bluez5", "logind") and waits
    // until busName is on the bus. parameters is the template's JSON, if any.
    bool startTemplate(const QString &templateName, const QString &busName, const QString &parameters = {});
    // What the mock started for busName has printed so far: one line per
    // method call it served, property reads included.
    QString mockLog(const QString &busName);
    // Stops the mock started for busName and waits until the name has left the bus.
    bool stopTemplate(const QString &busName);

    // Environment for a child process (or this one) that points both the
    // system and the session bus address at this bus.
    QProcessEnvironment environment() const;
    // Points this process's bus addresses at this bus (before any use of the buses).
    void exportAddresses() const;

    // Calls a method on the bus and returns the reply (for driving mocks).
    QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
                      const QList<QVariant> &args = {}) const;

    // The arguments of every call of method that the dbusmock object at path logged, oldest first.
    QList<QVariantList> methodCalls(const QString &service, const QString &path, const QString &method) const;

    // Waits (up to 15 s) until busName is on the bus, or off it.
    bool waitForName(const QString &busName, bool present = true) const;

private:
    static void stop(QProcess &process);

    struct Mock {
        QString busName;
        std::unique_ptr<QProcess> process;
        QString log;
    };

    std::unique_ptr<QProcess> daemon_;
    std::vector<Mock> mocks_;
    QString address_;
    QString connectionName_;
};

} // namespace pellow::test
