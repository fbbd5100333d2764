#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <mutex>
#include <optional>

namespace pellow {

namespace PreferenceKeys {
inline const QString autoRelease = QStringLiteral("autoRelease");
inline const QString autoReleaseHours = QStringLiteral("autoReleaseHours");
inline const QString autoConnect = QStringLiteral("autoConnect");
inline const QString transportMode = QStringLiteral("transportMode");
inline const QString globalHotkeyEnabled = QStringLiteral("globalHotkeyEnabled");
inline const QString didConfigureLaunchAtLoginDefault = QStringLiteral("didConfigureLaunchAtLoginDefault");
inline const QString managedDeviceAddresses = QStringLiteral("managedDeviceAddresses");
inline const QString deviceNames = QStringLiteral("deviceNames");
inline const QString networkDevices = QStringLiteral("networkDevices");
inline const QString peerIdentityID = QStringLiteral("peerIdentityID");
// The counter of the last signed request sent to the peer.
inline const QString peerRequestCounter = QStringLiteral("peerRequestCounter");
} // namespace PreferenceKeys

// The per-user preference store of one domain: stored values in one JSON file,
// registered defaults in memory only. Values are typed: bool, double, text,
// list of texts, map of text to value, and raw data. Readable from any thread;
// the change signal is delivered on the thread the store lives in.
class Preferences : public QObject {
    Q_OBJECT
public:
    static constexpr const char kDomain[] = "quendal.pellow.app.macos";

    // The file of the domain under $XDG_CONFIG_HOME (default ~/.config).
    static QString defaultFilePath();

    explicit Preferences(QString filePath, QObject *parent = nullptr);

    // Registered defaults answer keys without a stored value and never reach the file.
    void registerDefaults(const QVariantMap &defaults);

    // The stored value, else the registered one, else an invalid variant.
    QVariant object(const QString &key) const;
    bool contains(const QString &key) const { return object(key).isValid(); }

    // Typed reads: a value of another type reads as empty (false, 0, nothing).
    bool boolValue(const QString &key) const;
    double doubleValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QStringList> stringListValue(const QString &key) const;
    std::optional<QVariantMap> mapValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;

    // Stores the value (one of the types above) and writes the file.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Removes every stored value of the domain and its file. The store writes
    // nothing after it: whatever is still pending (a gathered save, a write
    // at exit) changes only memory, so nothing comes back after an uninstall.
    void removeDomain();

    QString filePath() const { return filePath_; }

Q_SIGNALS:
    void changed(const QString &key);

private:
    void load();
    // Values of the wrong type for Pellow's keys: logged, and dropped once the
    // file is copied aside, so that their defaults apply.
    void setAsideWrongTypes();
    bool save();
    void announce(const QString &key);

    QString filePath_;
    mutable std::mutex mutex_;
    QVariantMap stored_;
    QVariantMap registered_;
    bool domainRemoved_ = false;
};

// Registers the defaults every reader relies on.
void registerDefaults(Preferences &preferences);

} // namespace pellow
