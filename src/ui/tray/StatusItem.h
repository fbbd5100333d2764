#pragma once

#include <QColor>
#include <QDBusConnection>
#include <QObject>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>

class QMenu;

namespace pellow::ui {

class DesktopColorScheme;
class TrayHostWatcher;

// Pellow's tray icon, tooltip "Pellow". It is made once a tray host exists,
// and its image is set only when the symbol or its ink changes: with a
// StatusNotifier host every image is a D-Bus message. The icon carries the
// symbol's theme name for hosts that recolour it; its drawing takes the ink
// that reads on what is behind it (an XEmbed tray's pixels around the icon),
// else on the desktop's light or dark scheme, else on the palette.
// A StatusNotifier host that shows a menu on the right click instead of
// passing the click on gets one whose "Open Pellow" opens the popover; the
// menu takes the focus from a shown popover, which closes it.
class StatusItem final : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(const QDBusConnection &sessionBus, QObject *parent = nullptr);
    ~StatusItem() override;

    QString symbol() const { return symbol_; }
    QColor ink() const { return ink_; }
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
    QColor chooseInk() const;
    void watchEmbeddedIcon();

    TrayHostWatcher *hostWatcher_;
    DesktopColorScheme *colorScheme_;
    QObject *embeddedIcon_ = nullptr;
    bool inkCheckQueued_ = false;
    QString shownSymbol_;
    QColor ink_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    QString symbol_;
};

} // namespace pellow::ui
