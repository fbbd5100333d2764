/*
 * Wraps the embedded drawing in a QIcon, which owns the engine.
 */
#include "ui/icons/AppIcon.h"

#include "ui/icons/SymbolIconEngine.h"

namespace pellow::ui {

QIcon appIcon()
{
    return QIcon(new SymbolIconEngine(QStringLiteral(":/pellow/pellow.svg")));
}

} // namespace pellow::ui
