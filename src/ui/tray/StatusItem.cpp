#include "ui/tray/StatusItem.h"

#include "ui/icons/Symbols.h"
#include "ui/tray/TrayHostWatcher.h"

#include <QCoreApplication>
#include <QEvent>

namespace pellow::ui {

StatusItem::StatusItem(const QDBusConnection &sessionBus, QObject *parent)
    : QObject(parent), hostWatcher_(new TrayHostWatcher(sessionBus, this))
{
    connect(hostWatcher_, &TrayHostWatcher::hostAvailable, this, &StatusItem::createTrayIcon);
    // A new palette (light to dark) is a new image.
    QCoreApplication::instance()->installEventFilter(this);
}

StatusItem::~StatusItem() = default;

void StatusItem::createTrayIcon()
{
    if (trayIcon_)
        return;
    trayIcon_ = std::make_unique<QSystemTrayIcon>();
    trayIcon_->setToolTip(QStringLiteral("Pellow"));
    connect(trayIcon_.get(), &QSystemTrayIcon::activated, this, &StatusItem::activated);
    applySymbol();
    trayIcon_->show();
}

void StatusItem::setSymbol(const QString &symbol)
{
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    applySymbol();
}

void StatusItem::applySymbol()
{
    if (trayIcon_ && !symbol_.isEmpty())
        trayIcon_->setIcon(symbols::icon(symbol_));
}

QRect StatusItem::geometry() const
{
    return trayIcon_ ? trayIcon_->geometry() : QRect();
}

bool StatusItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        applySymbol();
    return QObject::eventFilter(watched, event);
}

} // namespace pellow::ui
