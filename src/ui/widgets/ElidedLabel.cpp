/*
 * Paints one line of text, shortened to the current width at each paint, while text_ keeps the
 * full string. Changes of text, width or font all lead to updateToolTip(), since each can decide
 * whether the text still fits.
 */
#include "ui/widgets/ElidedLabel.h"

#include <QEvent>
#include <QPainter>

namespace pellow::ui {

ElidedLabel::ElidedLabel(const QString &text, std::optional<Tint> tint, QWidget *parent) : QWidget(parent), tint_(tint)
{
    // The layout disregards the hinted width, so a long text cannot widen the page.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setText(text);
}

void ElidedLabel::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    updateToolTip();
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // The label may shrink until just the ellipsis fits.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")), fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Without a tint, a disabled label takes its colour from the palette's disabled group.
    painter.setPen(tint_ ? tintColor(*tint_, palette())
                         : palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, width());
    painter.drawText(rect(), int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateToolTip();
        updateGeometry();
    }
}

void ElidedLabel::updateToolTip()
{
    // A text of 120 pixels in a label of 100 gets the tooltip; one of exactly 100 fits and clears
    // it.
    setToolTip(fontMetrics().horizontalAdvance(text_) > width() ? text_ : QString());
}

} // namespace pellow::ui
