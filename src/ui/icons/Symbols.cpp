#include "ui/icons/Symbols.h"

#include "ui/icons/SymbolIconEngine.h"

#include <QFile>

namespace pellow::ui::symbols {

namespace {
QString resourcePath(const QString &name)
{
    return QStringLiteral(":/pellow/symbols/") + name + QStringLiteral(".svg");
}
} // namespace

bool exists(const QString &name)
{
    return QFile::exists(resourcePath(name));
}

QIcon icon(const QString &name, Tint tint)
{
    return QIcon(new SymbolIconEngine(resourcePath(name), tint));
}

} // namespace pellow::ui::symbols
