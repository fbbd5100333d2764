/*
 * Fills a strip of fixed height with a faint line that stretches across the page.
 */
#include "ui/widgets/Separator.h"

#include "ui/style/Metrics.h"
#include "ui/style/Tint.h"

#include <QPainter>

namespace pellow::ui {

Separator::Separator(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(metrics::kSeparatorHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Separator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Looked up at each paint, so the line follows a change of palette.
    QColor line = tintColor(Tint::primary, palette());
    line.setAlphaF(0.14);
    painter.fillRect(rect(), line);
}

} // namespace pellow::ui
