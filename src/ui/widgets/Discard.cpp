/*
 * Hides and detaches a widget, then deletes it later; null is ignored.
 */
#include "ui/widgets/Discard.h"

#include <QWidget>

namespace pellow::ui {

void discard(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace pellow::ui
