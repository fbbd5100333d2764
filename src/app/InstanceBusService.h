#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace pellow {

// Pellow's own interface on the session bus, for desktops and scripts:
// ShowPopover, Switch, Release and Status (a JSON text). The same commands
// as the control socket.
class InstanceBusService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.quendal.Pellow")
public:
    using Handler = std::function<QByteArray(const QByteArray &command)>;

    // Exports the object and asks for the name; a name owned by another
    // process is logged.
    InstanceBusService(const QDBusConnection &bus, const QString &name, const QString &path, Handler handler);
    ~InstanceBusService() override;

public Q_SLOTS:
    Q_SCRIPTABLE void ShowPopover();
    Q_SCRIPTABLE void Switch();
    Q_SCRIPTABLE void Release();
    Q_SCRIPTABLE QString Status();

private:
    QDBusConnection bus_;
    QString name_;
    QString path_;
    Handler handler_;
};

} // namespace pellow
