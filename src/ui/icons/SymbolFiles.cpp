/*
 * Maps a symbol's name to its path in the resources.
 */
#include "ui/icons/SymbolFiles.h"

namespace pellow::ui {

QString symbolFile(const QString &name)
{
    return QStringLiteral(":/pellow/symbols/") + name + QStringLiteral(".svg");
}

} // namespace pellow::ui
