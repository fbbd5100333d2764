#include "ui/icons/Symbols.h"

#include "ui/icons/SymbolFiles.h"
#include "ui/icons/SymbolIconEngine.h"

#include <QFile>
#include <QStandardPaths>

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
    // Named only when installed where a tray host finds it: in hicolor, the
    // theme every icon theme falls back to. Asked directly, rather than
    // through Qt's icon loader, which would index every theme folder and keep
    // that index for a program that looks up nothing else.
    const QString themed = themeName(name);
    const bool installed =
        !QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                QStringLiteral("icons/hicolor/symbolic/apps/") + themed + QStringLiteral(".svg"))
             .isEmpty();
    return QIcon(new SymbolIconEngine(symbolFile(name), ink, installed ? themed : QString()));
}

} // namespace pellow::ui::symbols
