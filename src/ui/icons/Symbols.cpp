/*
 * Finds symbols by name through symbolFile() and leaves their drawing to SymbolIconEngine; each
 * icon made here owns an engine of its own.
 */
#include "ui/icons/Symbols.h"

#include "ui/icons/SymbolFiles.h"
#include "ui/icons/SymbolIconEngine.h"

#include <QFile>

namespace pellow::ui::symbols {

bool exists(const QString &name)
{
    return QFile::exists(symbolFile(name));
}

QIcon icon(const QString &name, Tint tint)
{
    return QIcon(new SymbolIconEngine(symbolFile(name), tint));
}

void paint(QPainter &painter, const QString &name, const QRect &rect, const QColor &ink)
{
    SymbolIconEngine::paintInk(&painter, symbolFile(name), rect, ink);
}

QString themeName(const QString &name)
{
    // "hand.pinch.fill" becomes "pellow-hand-pinch-fill-symbolic". replace() works in place, hence
    // the copy.
    return QStringLiteral("pellow-") + QString(name).replace(QLatin1Char('.'), QLatin1Char('-')) +
           QStringLiteral("-symbolic");
}

QIcon trayIcon(const QString &name, const QColor &ink)
{
    const QString themed = themeName(name);
    // The name is passed on only if the current icon theme has it; otherwise the icon reports no
    // name.
    return QIcon(new SymbolIconEngine(symbolFile(name), ink, QIcon::hasThemeIcon(themed) ? themed : QString()));
}

} // namespace pellow::ui::symbols
