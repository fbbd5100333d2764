/*
 * Paints a key combination as a vector outline inside a rounded box, and strikes it through when
 * the keys are unavailable. Size and painting both read the text through outline(), which fills a
 * cache on first use; a font change empties that cache so the next reader shapes the text again.
 * setAvailability() changes just the state, the spoken and tooltip words and the colours, so it
 * repaints without a new layout.
 */
#include "ui/widgets/KeyBadge.h"

#include "ui/style/Contrast.h"
#include "ui/style/Tint.h"
#include "ui/style/Typography.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace pellow::ui {

namespace {
constexpr int kPadX = 6;
constexpr int kPadY = 2;
} // namespace

KeyBadge::KeyBadge(const QString &keys, QWidget *parent) : QWidget(parent), keys_(keys)
{
    setTextStyle(this, TextStyle::badge);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Shaped when first needed and again after a font change: the style set
// above changes the font too, and each shaping starts a thread.
const TextOutline &KeyBadge::outline() const
{
    if (!outline_)
        outline_ = outlineText(font(), keys_);
    return *outline_;
}

QSize KeyBadge::sizeHint() const
{
    const QSizeF size = outline().size;
    // Rounded up so a fractional outline is not cut: 30.2 by 14.5 gives 31 + 12 = 43 by 15 + 4 =
    // 19.
    return {int(std::ceil(size.width())) + 2 * kPadX, int(std::ceil(size.height())) + 2 * kPadY};
}

void KeyBadge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Dropped before updateGeometry(), so the layout's next sizeHint() measures the new font.
        outline_.reset();
        updateGeometry();
        update();
    }
}

void KeyBadge::setAvailability(const QString &name, const QString &why)
{
    unavailable_ = !why.isEmpty();
    const QString words = unavailable_ ? QStringLiteral("%1 is unavailable: %2").arg(name, why) : name;
    setToolTip(words);
    setAccessibleName(words);
    update();
}

void KeyBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor text = tintColor(unavailable_ ? Tint::orange : Tint::primary, palette());
    QColor fill = text;
    fill.setAlphaF(0.07);
    QColor border = text;
    border.setAlphaF(0.22);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // Half a pixel in, the one-pixel border covers whole pixels instead of being clipped at the
    // edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QColor ink = readableOn(unavailable_ ? text : tintColor(Tint::secondary, palette()),
                                  over(fill, palette().color(QPalette::Window)));
    const TextOutline &keys = outline();
    const QPointF corner = QRectF(rect()).center() - QPointF(keys.size.width(), keys.size.height()) / 2;
    painter.fillPath(keys.path.translated(corner), ink);
    painter.setPen(ink);
    if (unavailable_) {
        const qreal middle = rect().center().y() + 0.5;
        painter.drawLine(QPointF(kPadX - 2, middle), QPointF(width() - kPadX + 2, middle));
    }
}

} // namespace pellow::ui
