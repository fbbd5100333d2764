#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>

namespace pellow::ui {

class TrayHostWatcher;

// Pellow's tray icon, tooltip "Pellow". It is made once a tray host exists,
// and its image is set only when the symbol changes: with a StatusNotifier
// host every image is a D-Bus message.
class StatusItem final : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(const QDBusConnection &sessionBus, QObject *parent = nullptr);
    ~StatusItem() override;

    QString symbol() const { return symbol_; }
    void setSymbol(const QString &symbol);

    // Null until a tray host exists.
    QSystemTrayIcon *trayIcon() const { return trayIcon_.get(); }
    // The icon on screen, where the tray tells it; empty otherwise.
    QRect geometry() const;

Q_SIGNALS:
    void activated(QSystemTrayIcon::ActivationReason reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createTrayIcon();
    void applySymbol();

    TrayHostWatcher *hostWatcher_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    QString symbol_;
};

} // namespace pellow::ui
