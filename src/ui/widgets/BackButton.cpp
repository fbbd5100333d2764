/*
 * A symbol button preset with a left chevron, the name "Back" and the primary tint.
 */
#include "ui/widgets/BackButton.h"

namespace pellow::ui {

BackButton::BackButton(QWidget *parent)
    : SymbolButton(QStringLiteral("chevron.left"), QStringLiteral("Back"), Tint::primary, parent)
{
}

} // namespace pellow::ui
