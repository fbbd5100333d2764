#include "BackButton.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace pellow::ui {

BackButton::BackButton(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setToolTip(QStringLiteral("Back"));
    setAccessibleName(QStringLiteral("Back"));
}

void BackButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ToolButton, option); // the hover and press panel only
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText),
                        2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = QRectF(rect()).center();
    painter.drawPolyline(QList<QPointF>{c + QPointF(3, -6), c + QPointF(-3, 0), c + QPointF(3, 6)});
}

} // namespace pellow::ui
