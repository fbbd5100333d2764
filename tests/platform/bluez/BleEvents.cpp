/*
 * Turns the signals of peripheral and central managers into lines of text that tests compare or
 * wait for. Both record() overloads connect lambdas that append to the same list as the signals
 * are emitted, so a recorder given both managers of a computer holds one sequence in order of
 * arrival. Waiting searches that list and takes nothing out of it. The wording and the field order
 * are what the tests match, so changing a format here means changing the expected lines too.
 */
#include "BleEvents.h"

#include "support/EventLoopWait.h"

namespace pellow::test {

// An unset error means success. One that is set gives its text, so "written <peripheral> <uuid>
// ok" becomes "written <peripheral> <uuid> Not Supported".
QString describe(const BleError &error)
{
    return error ? *error : QStringLiteral("ok");
}

// The UUIDs keep the order of the list and are joined without spaces, so two lists with the same
// members in another order give different lines. An empty list gives an empty string.
QString describe(const QList<QUuid> &uuids)
{
    QStringList texts;
    for (const QUuid &uuid : uuids)
        texts << uuid.toString(QUuid::WithoutBraces);
    return texts.join(QLatin1Char(','));
}

// The lambdas hold a plain pointer to this recorder and the connections end with the manager, so
// the recorder must stay at its address and outlive the manager's last signal.
void BleEvents::record(BlePeripheralManager &peripheral)
{
    // The state is written as its enum number, as in "peripheral state 5"; renumbering the enum
    // changes the lines.
    QObject::connect(&peripheral, &BlePeripheralManager::stateChanged,
                     [this](BleManagerState state) { add(QStringLiteral("peripheral state %1").arg(int(state))); });
    QObject::connect(
        &peripheral, &BlePeripheralManager::serviceAdded, [this](const QUuid &uuid, const BleError &error) {
            add(QStringLiteral("service added %1 %2").arg(uuid.toString(QUuid::WithoutBraces), describe(error)));
        });
    QObject::connect(&peripheral, &BlePeripheralManager::writeRequested, [this](const BleWriteRequest &request) {
        // The request is stored before its line is added, so whoever sees the line also finds the
        // request to answer.
        writes.append(request);
        // A write may hold bytes that are not text, so the value goes in as hex: the bytes ff fe
        // read "fffe". A request without a value reads "none".
        add(QStringLiteral("write %1 %2 %3")
                .arg(request.central, request.characteristic.toString(QUuid::WithoutBraces),
                     request.value ? QString::fromUtf8(request.value->toHex()) : QStringLiteral("none")));
    });
    QObject::connect(&peripheral, &BlePeripheralManager::readyToUpdateSubscribers,
                     [this] { add(QStringLiteral("ready to update")); });
    QObject::connect(&peripheral, &BlePeripheralManager::centralSubscribed,
                     [this](const QString &central, const QUuid &uuid) {
                         add(QStringLiteral("subscribed %1 %2").arg(central, uuid.toString(QUuid::WithoutBraces)));
                     });
    QObject::connect(&peripheral, &BlePeripheralManager::centralUnsubscribed,
                     [this](const QString &central, const QUuid &uuid) {
                         add(QStringLiteral("unsubscribed %1 %2").arg(central, uuid.toString(QUuid::WithoutBraces)));
                     });
}

void BleEvents::record(BleCentralManager &central)
{
    QObject::connect(&central, &BleCentralManager::stateChanged,
                     [this](BleManagerState state) { add(QStringLiteral("central state %1").arg(int(state))); });
    QObject::connect(&central, &BleCentralManager::peripheralDiscovered, [this](const BleAdvertisement &ad) {
        // A missing name becomes "-" so the UUIDs stay the third field. Passing the three texts in
        // one arg() call replaces them in a single pass, so a "%1" inside a device name is left as
        // it is.
        add(QStringLiteral("discovered %1 %2 %3")
                .arg(ad.peripheral, ad.localName.value_or(QStringLiteral("-")), describe(ad.serviceUuids)));
    });
    QObject::connect(&central, &BleCentralManager::peripheralConnected,
                     [this](const QString &p) { add(QStringLiteral("connected %1").arg(p)); });
    QObject::connect(&central, &BleCentralManager::peripheralConnectFailed,
                     [this](const QString &p, const BleError &e) {
                         add(QStringLiteral("connect failed %1 %2").arg(p, describe(e)));
                     });
    QObject::connect(&central, &BleCentralManager::peripheralDisconnected, [this](const QString &p, const BleError &e) {
        add(QStringLiteral("disconnected %1 %2").arg(p, describe(e)));
    });
    QObject::connect(&central, &BleCentralManager::servicesDiscovered,
                     [this](const QString &p, const QList<QUuid> &services, const BleError &e) {
                         add(QStringLiteral("services %1 %2 %3").arg(p, describe(services), describe(e)));
                     });
    // The service's UUID is left out of the line. "none" marks a list that is absent, while a list
    // that is present but empty leaves the field blank.
    QObject::connect(
        &central, &BleCentralManager::characteristicsDiscovered,
        [this](const QString &p, const QUuid &, const std::optional<QList<QUuid>> &found, const BleError &e) {
            add(QStringLiteral("characteristics %1 %2 %3")
                    .arg(p, found ? describe(*found) : QStringLiteral("none"), describe(e)));
        });
    QObject::connect(&central, &BleCentralManager::notificationStateUpdated,
                     [this](const QString &p, const QUuid &c, bool on, const BleError &e) {
                         add(QStringLiteral("notifying %1 %2 %3 %4")
                                 .arg(p, c.toString(QUuid::WithoutBraces),
                                      on ? QStringLiteral("on") : QStringLiteral("off"), describe(e)));
                     });
    QObject::connect(
        &central, &BleCentralManager::valueUpdated, [this](const QString &p, const QUuid &c, const QByteArray &v) {
            // Unlike write requests, values are written as text, so tests can look for
            // "OP_SUCCESS" directly. Bytes that are not valid UTF-8 become replacement characters
            // and cannot be told apart here.
            add(QStringLiteral("value %1 %2 %3").arg(p, c.toString(QUuid::WithoutBraces), QString::fromUtf8(v)));
        });
    QObject::connect(&central, &BleCentralManager::valueWritten,
                     [this](const QString &p, const QUuid &c, const BleError &e) {
                         add(QStringLiteral("written %1 %2 %3").arg(p, c.toString(QUuid::WithoutBraces), describe(e)));
                     });
}

QStringList BleEvents::starting(const QString &prefix) const
{
    QStringList found;
    for (const QString &line : lines_)
        if (line.startsWith(prefix))
            found << line;
    return found;
}

bool BleEvents::waitFor(const QString &line, bool prefix) const
{
    // The test:: is needed because the member of the same name hides the free function. Lines are
    // not used up, so one recorded earlier ends the wait at once; call clear() first to wait for a
    // repeat.
    return test::waitFor([&] { return prefix ? !starting(line).isEmpty() : has(line); }, 15000);
}

} // namespace pellow::test
