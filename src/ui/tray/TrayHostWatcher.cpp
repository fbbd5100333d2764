/*
 * Waits for either kind of tray and reports the first one found. The session bus is watched and
 * also asked once for the StatusNotifier name; on X11 a tray manager is looked for as well. Both
 * ways meet in becomeAvailable(), which lets one signal through.
 */
#include "ui/tray/TrayHostWatcher.h"

#include "ui/tray/XEmbedTrayManager.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>

namespace pellow::ui {

TrayHostWatcher::TrayHostWatcher(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), bus_(bus),
      serviceWatcher_(new QDBusServiceWatcher(kWatcherService, bus_, QDBusServiceWatcher::WatchForRegistration, this))
{
    // Watch first, then ask: a watcher that appears in between is not missed.
    connect(serviceWatcher_, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatcher::watcherAppeared);
    QDBusMessage hasOwner =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    hasOwner << kWatcherService;
    auto *pending = new QDBusPendingCallWatcher(bus_.asyncCall(hasOwner), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<bool> reply = *call;
        // A failed call or a name without an owner changes nothing: the service watcher keeps
        // waiting for a registration.
        if (reply.isValid() && reply.value())
            watcherAppeared();
    });

    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        xembed_ = new XEmbedTrayManager(this);
        connect(xembed_, &XEmbedTrayManager::appeared, this, &TrayHostWatcher::becomeAvailable);
        // Queued, because nobody can have connected to hostAvailable() while the constructor still
        // runs.
        if (xembed_->isPresent())
            QMetaObject::invokeMethod(this, &TrayHostWatcher::becomeAvailable, Qt::QueuedConnection);
    }
}

void TrayHostWatcher::watcherAppeared()
{
    // Set before the signal goes out: the slot that makes the icon asks hasStatusNotifierWatcher()
    // to decide on a menu. It may also turn true later, after an XEmbed tray was already reported.
    watcherSeen_ = true;
    becomeAvailable();
}

void TrayHostWatcher::becomeAvailable()
{
    if (available_)
        return;
    available_ = true;
    Q_EMIT hostAvailable();
}

} // namespace pellow::ui
