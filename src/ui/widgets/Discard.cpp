#include "Discard.h"

#include <QWidget>

namespace pellow {

void discard(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace pellow
