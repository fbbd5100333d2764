#pragma once

#include "platform/GlobalHotkey.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace pellow {

// Control+Alt+D through the desktop portal's GlobalShortcuts interface (for
// Wayland sessions): a session, one bound shortcut, and its Activated signal.
// The keys are only a wish: the desktop, and the user, decide the trigger.
class PortalGlobalHotkey final : public GlobalHotkey {
    Q_OBJECT
public:
    static inline const QString kShortcutId = QStringLiteral("switch");

    explicit PortalGlobalHotkey(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalGlobalHotkey() override;

    void registerHotKey(Completion completion) override;
    void unregisterHotKey() override;

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap &results, const QDBusMessage &message);
    void onActivated(const QDBusObjectPath &session, const QString &shortcutId, qulonglong timestamp,
                     const QVariantMap &options);

private:
    enum class Step { idle, checking, creatingSession, binding, bound };

    void createSession();
    void bindShortcut();
    // Calls a portal method whose answer comes as a Response signal on the
    // request object named by a fresh token.
    void request(const QString &method, QList<QVariant> arguments, QVariantMap options);
    void sessionCreated(uint response, const QVariantMap &results);
    void shortcutBound(uint response, const QVariantMap &results);
    void finish(HotkeyStatus status);
    void stopListening();
    void closeSession();
    QString nextToken();

    QDBusConnection bus_;
    Step step_ = Step::idle;
    Completion completion_;
    QString requestPath_;
    QString sessionPath_;
    quint64 tokens_ = 0;
    // Answers that belong to an abandoned registration are dropped.
    quint64 attempts_ = 0;
};

} // namespace pellow
