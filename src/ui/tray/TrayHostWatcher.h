#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;

namespace pellow::ui {

class XEmbedTrayManager;

// Tells, once, that a tray can show Pellow's status item: a
// StatusNotifierWatcher on the session bus (KDE, XFCE, GNOME with its
// extension, most panels on Wayland), or on X11 an XEmbed tray manager.
// Qt picks the kind of tray icon when the icon is made, and a StatusNotifier
// host that is not there yet would be missed for good: so the icon waits.
class TrayHostWatcher final : public QObject {
    Q_OBJECT
public:
    static inline const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

    explicit TrayHostWatcher(const QDBusConnection &bus, QObject *parent = nullptr);

    // A StatusNotifierWatcher is there: Qt makes the icon a StatusNotifierItem.
    bool hasStatusNotifierWatcher() const { return watcherSeen_; }

Q_SIGNALS:
    void hostAvailable();

private:
    void becomeAvailable();
    void watcherAppeared();

    QDBusConnection bus_;
    QDBusServiceWatcher *serviceWatcher_;
    XEmbedTrayManager *xembed_ = nullptr;
    bool available_ = false;
    bool watcherSeen_ = false;
};

} // namespace pellow::ui
