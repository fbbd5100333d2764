/*
 * Moves requests through two single slots: queuedCommand_ holds one until completeIfReady() passes
 * it to writeCommand(), and pendingCompletion_ holds the completion of the written one until
 * valueUpdated() brings its reply. A newer request displaces the one in its slot, which then ends
 * without a reply. Whatever ends a request first empties its slot and then calls deliver(), so a
 * completion cannot run twice.
 */
#include "peer/ble/BLECentralRole.h"

#include "core/Log.h"
#include "peer/ble/GattLayout.h"
#include "peer/protocol/MessageCodec.h"
#include "platform/BleCentralManager.h"

// The central role's requests: the one written request waiting for its reply
// notification, and the one held until the link is ready.

namespace pellow {

void BLECentralRole::writeCommand(const QString &message, Clock::Seconds replyTimeout, Completion completion)
{
    // A request made too early fails here without touching the one already waiting; holding it is
    // the job of queueCommand().
    if (!isReady()) {
        deliver(std::move(completion), std::nullopt);
        return;
    }
    pendingTimeout_.cancel();
    if (Completion superseded = std::exchange(pendingCompletion_, std::move(completion)))
        deliver(std::move(superseded), std::nullopt);
    QPointer<BLECentralRole> self(this);
    // The completion and its time-out are in place before the write, so a result that comes at
    // once finds them.
    pendingTimeout_ = clock_.schedule(replyTimeout, [self] {
        if (self)
            self->replyTimedOut();
    });
    const std::optional<QByteArray> bytes = encodeUtf8(message);
    if (!bytes) {
        cancelAndForget(pendingTimeout_);
        deliver(takePendingCompletion(), std::nullopt);
        return;
    }
    manager_.writeValue(*connectedPeripheral_, gatt::serviceUuid, gatt::commandUuid, *bytes);
    log::info(log::NetworkService, "BLE wrote command");
}

void BLECentralRole::replyTimedOut()
{
    log::error(log::NetworkService, "BLE command timed out");
    // Taken out before the reset, because resetConnection() fails whatever is still in the slot.
    Completion completion = takePendingCompletion();
    pendingTimeout_ = ScheduledTask();
    resetConnection(QStringLiteral("command timed out"));
    deliver(std::move(completion), std::nullopt);
}

void BLECentralRole::valueUpdated(const QString &peripheral, const QUuid &characteristic, const QByteArray &value)
{
    if (!isConnectedPeripheral(peripheral) || characteristic != gatt::responseUuid)
        return;
    if (value.size() > gatt::maxValueSize) {
        log::error(log::NetworkService, "BLE reply dropped: %ld bytes, more than %ld", value.size(),
                   gatt::maxValueSize);
        failPendingCommand();
        return;
    }
    // Undecodable bytes do not end the request: it goes on waiting under its time-out.
    const std::optional<QString> text = decodeUtf8(value);
    if (!text)
        return;
    log::info(log::NetworkService, "BLE received response");
    cancelAndForget(pendingTimeout_);
    if (Completion completion = takePendingCompletion())
        deliver(std::move(completion), text);
}

// A successful write changes nothing here, since the request ends with its reply notification and
// not with the write.
void BLECentralRole::valueWritten(const QString &peripheral, const BleError &error)
{
    if (!error || !isConnectedPeripheral(peripheral))
        return;
    log::error(log::NetworkService, "BLE write error: %@", *error);
    cancelAndForget(pendingTimeout_);
    Completion completion = takePendingCompletion();
    resetConnection(QStringLiteral("write failed"));
    deliver(std::move(completion), std::nullopt);
}

void BLECentralRole::queueCommand(const QString &message, Clock::Seconds replyTimeout, Completion completion)
{
    queuedCommandTimeout_.cancel();
    std::optional<QueuedCommand> superseded =
        std::exchange(queuedCommand_, QueuedCommand{message, replyTimeout, std::move(completion)});
    if (superseded)
        deliver(std::move(superseded->completion), std::nullopt);
    QPointer<BLECentralRole> self(this);
    // Each queued request gets a full five seconds. Queued one second after connecting began, it
    // ends at six, before the eight-second readiness deadline.
    queuedCommandTimeout_ = clock_.schedule(queuedCommandReadinessTimeout, [self] {
        if (self)
            self->queuedCommandTimedOut();
    });
}

void BLECentralRole::queuedCommandTimedOut()
{
    log::error(log::NetworkService, "BLE command could not start before peer was ready");
    queuedCommandTimeout_ = ScheduledTask();
    // With a peripheral chosen, the reset fails the held request itself and scans after a delay;
    // without one, both are done here at once.
    if (connectedPeripheral_) {
        resetConnection(QStringLiteral("queued command timed out"));
        return;
    }
    failQueuedCommand();
    startScanning(Clock::Seconds(0));
}

void BLECentralRole::failQueuedCommand()
{
    cancelAndForget(queuedCommandTimeout_);
    if (std::optional<QueuedCommand> queued = std::exchange(queuedCommand_, std::nullopt))
        deliver(std::move(queued->completion), std::nullopt);
}

void BLECentralRole::failPendingCommand()
{
    cancelAndForget(pendingTimeout_);
    if (Completion completion = takePendingCompletion())
        deliver(std::move(completion), std::nullopt);
}

BLECentralRole::Completion BLECentralRole::takePendingCompletion()
{
    // Leaves an empty function behind, which later callers and deliver() take as nothing to do.
    return std::exchange(pendingCompletion_, Completion());
}

void BLECentralRole::deliver(Completion completion, const std::optional<QString> &reply)
{
    // Never from inside the role's own work: a completion may send the next request.
    if (completion)
        clock_.post([completion = std::move(completion), reply] { completion(reply); });
}

} // namespace pellow
