/*
 * Draws a key combination in a rounded box sized to its text. setAvailability() decides both words
 * and look: a non-empty reason marks the keys as unavailable, and the next paint turns orange with
 * a line through them.
 */
#include "ui/widgets/KeyBadge.h"

#include "ui/style/Contrast.h"
#include "ui/style/Tint.h"
#include "ui/style/Typography.h"

#include <QPainter>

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

QSize KeyBadge::sizeHint() const
{
    // Keys 30 wide and 14 high make a badge of 42 by 18.
    return {fontMetrics().horizontalAdvance(keys_) + 2 * kPadX, fontMetrics().height() + 2 * kPadY};
}

void KeyBadge::setAvailability(const QString &name, const QString &why)
{
    unavailable_ = !why.isEmpty();
    // The name "Control K" with the reason "in use" gives "Control K is unavailable: in use".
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
    QColor outline = text;
    outline.setAlphaF(0.22);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // The fill is almost transparent, so the text colour is matched against the fill laid over the
    // window colour, which is what shows behind the keys.
    painter.setPen(readableOn(unavailable_ ? text : tintColor(Tint::secondary, palette()),
                              over(fill, palette().color(QPalette::Window))));
    painter.drawText(rect(), Qt::AlignCenter, keys_);
    if (unavailable_) {
        // The centre is a whole pixel; the added half puts the line in the middle of that pixel
        // row. It starts and ends two pixels beyond the text.
        const qreal middle = rect().center().y() + 0.5;
        painter.drawLine(QPointF(kPadX - 2, middle), QPointF(width() - kPadX + 2, middle));
    }
}

} // namespace pellow::ui
