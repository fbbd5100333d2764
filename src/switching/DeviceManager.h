#pragma once

#include "bluetooth/DeviceStore.h"
#include "core/Clock.h"
#include "peer/PeerLink.h"
#include "switching/DeviceOwnershipState.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pellow {

class DisplayWaker;
class Notifier;
class Preferences;
class SystemEvents;

// The switching engine: decides who holds the managed devices, runs every
// take-over and release, and publishes the outcome. Everything runs on the
// main thread; blocking work goes through the store's serial queue.
//
// Every asynchronous continuation carries the switch token of the operation
// it belongs to and acts only while that operation is still the running one,
// so late results of a cancelled or superseded operation change nothing.
class DeviceManager final : public QObject, public PeerRequestHandler {
    Q_OBJECT
    Q_PROPERTY(bool isSwitching READ isSwitching NOTIFY isSwitchingChanged)
    Q_PROPERTY(QString lastResult READ lastResult NOTIFY lastResultChanged)
    Q_PROPERTY(pellow::DeviceOwnershipState ownershipState READ ownershipState NOTIFY ownershipStateChanged)

public:
    using Completion = std::function<void()>;
    using Reply = std::function<void(bool success)>;

    static constexpr Clock::Seconds autoConnectDebounceInterval{12.0};
    static constexpr Clock::Seconds autoConnectRetryDelay{12.0};
    static constexpr int autoConnectMaxRetries = 2;
    static constexpr int unlockAutoConnectMaxRetries = 4;
    static constexpr int autoConnectStatusSettleChecks = 3;
    static constexpr Clock::Seconds autoConnectStatusSettleInterval{0.45};
    static constexpr Clock::Seconds inactiveReleaseDelay{20.0};

    // Connects the six system events and schedules the launch auto-connect.
    DeviceManager(Preferences &preferences, DeviceStore &store, PeerLink &peerLink, Notifier &notifier,
                  DisplayWaker &displayWaker, SystemEvents &systemEvents, Clock &clock, QObject *parent = nullptr);

    bool isSwitching() const { return isSwitching_; }
    QString lastResult() const { return lastResult_; }
    DeviceOwnershipState ownershipState() const { return ownershipState_; }
    SwitchingOperation currentOperation() const { return currentOperation_; }

    // Takes the devices over, asking the peer to release them first.
    // connectMissing lets it run when only some devices are connected. The
    // completion runs once when the take-over ends or does not start, and not
    // at all when it is superseded.
    void connect(bool connectMissing, Completion completion = {});
    // Takes the devices over without asking the peer.
    void quickConnect(bool connectMissing, Completion completion = {});
    // Removes the pairing of every managed device and tells the peer.
    void release();
    void cancelSwitch();
    // Ends a running connect from the status as it is now (the popover opened).
    void reconcileWithLiveState();
    void handleHotKey();
    // The managed devices or the peer were saved in the settings.
    void applySetup();
    // Restarts the auto-release timer from the preferences.
    void startAutoReleaseTimer();

    void handlePeerReleased() override;
    void handlePeerConnected() override;
    void releaseForPeer(Reply reply) override;

Q_SIGNALS:
    void isSwitchingChanged(bool isSwitching);
    void lastResultChanged(const QString &lastResult);
    void ownershipStateChanged(pellow::DeviceOwnershipState ownershipState);
    // The release for a coming system sleep is over, was not needed, or was
    // superseded: the sleep may go ahead.
    void systemSleepHandled();

private:
    struct ConnectRun;

    // Wraps a delayed action so that it does nothing once the manager is gone.
    template <typename Action>
    auto weakly(Action action)
    {
        return [self = QPointer<DeviceManager>(this), action = std::move(action)](auto &&...args) {
            if (self)
                action(std::forward<decltype(args)>(args)...);
        };
    }

    // DeviceManager.cpp
    void registerSystemObservers(SystemEvents &events);
    void setSwitching(bool switching);
    void setLastResult(const QString &text);
    void setOwnershipState(DeviceOwnershipState state);
    void advanceSwitchToken();
    void beginSwitch(const QString &text, SwitchingOperation operation, DeviceOwnershipState state);
    void endSwitch();
    void reportCurrentStatus(ConnectionStatus status);
    void showNoDevicesConfigured();
    bool hasManagedDevices() const;
    bool isCurrent(qint64 token) const;
    bool isConnectingCurrent(qint64 token) const;

    // TakeOver.cpp
    std::shared_ptr<ConnectRun> newConnectRun(bool allowPartial, Completion completion, bool fallsBackToQuickConnect);
    bool beginTakeOver(bool connectMissing, const QString &idleText, const Completion &completion);
    void handlePeerReleaseAnswer(const std::shared_ptr<ConnectRun> &run, bool released);
    void endConnectRun(const std::shared_ptr<ConnectRun> &run, ConnectionStatus status);
    void pairAndConnectAll(const std::shared_ptr<ConnectRun> &run);
    void workerEnded(const std::shared_ptr<ConnectRun> &run);
    void pollConnectionProgress(const std::shared_ptr<ConnectRun> &run, int budget);
    void settleEarlyFinish(const std::shared_ptr<ConnectRun> &run);
    void finishConnect(const std::shared_ptr<ConnectRun> &run, ConnectionStatus status);

    // Release.cpp
    void beginRelease(Reply reply);
    void unregisterAll(Reply completion);
    void finishRelease(qint64 token, bool success, const Reply &reply);

    // AutoRelease.cpp
    bool usesInactivityRelease() const;
    void autoReleaseTimerFired();
    void handleSystemSleep();
    void scheduleInactiveRelease(const QString &reason);
    bool performAutoRelease(const QString &reason, bool requiresInactivitySetting);
    void finishAutoRelease(qint64 token, bool success, const QString &reason);
    void endSleepRelease();

    // AutoConnect.cpp
    void launchAutoConnect();
    void handleSystemWake();
    void handleScreenWake();
    void handleScreenUnlock();
    void attemptAutoConnect(const QString &reason, bool askPeer, bool useDebounce, int maxRetries);
    void settleConnectionStatus(int checksLeft, std::function<void(ConnectionStatus status)> settled);
    void runAutoConnect(const QString &reason, bool askPeer, int maxRetries, ConnectionStatus status);
    void wakeDisplay();
    void scheduleAutoConnectRetry(const QString &reason, bool askPeer, int remaining);

    Preferences &preferences_;
    DeviceStore &store_;
    PeerLink &peerLink_;
    Notifier &notifier_;
    DisplayWaker &displayWaker_;
    Clock &clock_;

    bool isSwitching_ = false;
    QString lastResult_;
    DeviceOwnershipState ownershipState_ = DeviceOwnershipState::unknown;
    SwitchingOperation currentOperation_ = SwitchingOperation::none;
    qint64 switchToken_ = 0;

    ScheduledTask autoReleaseTimer_;
    ScheduledTask autoConnectRetryWorkItem_;
    ScheduledTask pendingInactiveReleaseWorkItem_;
    // Empty means the distant past.
    std::optional<QDateTime> lastAutoConnectAttempt_;
    // The token of the release started for a coming system sleep, until it ends.
    std::optional<qint64> sleepReleaseToken_;
};

} // namespace pellow
