#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace pellow::ui {

// The desktop's light or dark preference, as the desktop portal's settings
// tell it ("org.freedesktop.appearance" "color-scheme"), followed as it
// changes. Without a portal, or before it answers, there is no preference.
class DesktopColorScheme final : public QObject {
    Q_OBJECT
public:
    enum class Scheme { noPreference, dark, light };

    explicit DesktopColorScheme(const QDBusConnection &sessionBus, QObject *parent = nullptr);

    Scheme scheme() const { return scheme_; }

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void take(const QVariant &value);

    Scheme scheme_ = Scheme::noPreference;
};

} // namespace pellow::ui
