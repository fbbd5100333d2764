#include "ui/tray/StatusItem.h"

#include "ui/icons/Symbols.h"
#include "ui/tray/DesktopColorScheme.h"
#include "ui/tray/TrayHostWatcher.h"
#include "ui/tray/TrayInk.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace pellow::ui {

StatusItem::StatusItem(const QDBusConnection &sessionBus, QObject *parent)
    : QObject(parent), hostWatcher_(new TrayHostWatcher(sessionBus, this)),
      colorScheme_(new DesktopColorScheme(sessionBus, this))
{
    connect(hostWatcher_, &TrayHostWatcher::hostAvailable, this, &StatusItem::createTrayIcon);
    connect(colorScheme_, &DesktopColorScheme::changed, this, &StatusItem::applySymbol);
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
    // Only there: an XEmbed icon would pop the menu up itself, with a grab.
    if (hostWatcher_->hasStatusNotifierWatcher()) {
        menu_ = std::make_unique<QMenu>();
        connect(menu_->addAction(QStringLiteral("Open Pellow")), &QAction::triggered, this,
                [this] { Q_EMIT activated(QSystemTrayIcon::Trigger); });
        trayIcon_->setContextMenu(menu_.get());
    }
    applySymbol();
    trayIcon_->show();
    watchEmbeddedIcon();
}

void StatusItem::watchEmbeddedIcon()
{
    // An XEmbed icon is a window of Qt's own: when the tray moves, shows or
    // repaints it, what is behind it may have changed.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("QSystemTrayIconSys")) {
            embeddedIcon_ = widget;
            widget->installEventFilter(this);
        }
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
    inkCheckQueued_ = false;
    if (!trayIcon_ || symbol_.isEmpty())
        return;
    const QColor ink = chooseInk();
    if (ink == ink_ && symbol_ == shownSymbol_)
        return;
    ink_ = ink;
    shownSymbol_ = symbol_;
    trayIcon_->setIcon(symbols::trayIcon(symbol_, ink_));
}

QColor StatusItem::chooseInk() const
{
    const QRect icon = geometry();
    if (!icon.isEmpty()) {
        if (QScreen *screen = QGuiApplication::screenAt(icon.center())) {
            // The edge of the icon's own square, where the symbol never draws: what
            // the symbol stands on, be it the panel (a tray that composites its
            // icons) or the plain fill of a tray that does not (trayer).
            constexpr int kEdge = 2;
            const QRect area = icon.translated(-screen->geometry().topLeft());
            const QImage square = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            const QColor background = trayink::backgroundAround(
                square, QRect(kEdge, kEdge, icon.width() - 2 * kEdge, icon.height() - 2 * kEdge), kEdge);
            if (background.isValid())
                return trayink::inkOn(background);
        }
    }
    switch (colorScheme_->scheme()) {
    case DesktopColorScheme::Scheme::dark:
        return trayink::kLight;
    case DesktopColorScheme::Scheme::light:
        return trayink::kDark;
    case DesktopColorScheme::Scheme::noPreference:
        break;
    }
    return trayink::inkOn(QGuiApplication::palette().color(QPalette::Window));
}

QRect StatusItem::geometry() const
{
    return trayIcon_ ? trayIcon_->geometry() : QRect();
}

bool StatusItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        applySymbol();
    const bool embeddedChange = event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                event->type() == QEvent::Show || event->type() == QEvent::Paint;
    if (watched == embeddedIcon_ && embeddedChange && !inkCheckQueued_) {
        inkCheckQueued_ = true;
        QMetaObject::invokeMethod(this, &StatusItem::applySymbol, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pellow::ui
