/*
 * Follows the desktop portal's colour scheme over D-Bus without blocking. The constructor
 * subscribes to changes and asks for the current value, and both answers end in take(), which maps
 * the number to a scheme and emits changed() only when the scheme differs.
 */
#include "ui/tray/DesktopColorScheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace pellow::ui {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Read answers a variant in a variant; a value may also come bare.
QVariant unwrapped(QVariant value)
{
    // Peels as many layers as there are: a variant holding a variant holding 1 comes out as plain
    // 1.
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopColorScheme::DesktopColorScheme(const QDBusConnection &sessionBus, QObject *parent) : QObject(parent)
{
    QDBusConnection bus = sessionBus;
    // Subscribed before the value is read, so that a change made while the read is under way still
    // arrives.
    bus.connect(kPortal, kPath, kSettings, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kPortal, kPath, kSettings, QStringLiteral("Read"));
    read << kGroup << kKey;
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(read, 5000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An error, such as no portal or no answer within 5 seconds, leaves the scheme as it is; a
        // later signal can still set it.
        if (reply.isValid())
            take(reply.value().variant());
    });
}

void DesktopColorScheme::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // The signal is sent for other settings too, so the group and key are both checked.
    if (group == kGroup && key == kKey)
        take(value.variant());
}

void DesktopColorScheme::take(const QVariant &value)
{
    // 1 prefers dark, 2 prefers light, anything else states no preference.
    const uint code = unwrapped(value).toUInt();
    const Scheme scheme = code == 1 ? Scheme::dark : code == 2 ? Scheme::light : Scheme::noPreference;
    if (scheme == scheme_)
        return;
    scheme_ = scheme;
    Q_EMIT changed();
}

} // namespace pellow::ui
