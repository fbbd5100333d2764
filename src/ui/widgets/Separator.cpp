#include "ui/controls/Separator.h"

#include "ui/setup/SetupStyle.h"

#include <QPainter>

namespace pellow::ui {

Separator::Separator(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Separator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor line = tintColor(Tint::primary, palette());
    line.setAlphaF(0.14);
    painter.fillRect(rect(), line);
}

} // namespace pellow::ui
