/*
 * Lets the style draw the button, but hands it a copy of the palette in which the button text has
 * the tint.
 */
#include "ui/controls/TintedButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace pellow::ui {

TintedButton::TintedButton(const QString &text, Tint tint, QWidget *parent) : QPushButton(text, parent), tint_(tint)
{
    setFocusPolicy(Qt::StrongFocus);
}

void TintedButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // A disabled button keeps the palette from initStyleOption(), so its text is greyed as the
    // style wants it.
    if (isEnabled()) {
        if (tintedFrom_ != palette().cacheKey()) {
            tinted_ = palette();
            tinted_.setColor(QPalette::ButtonText, tintColor(tint_, palette()));
            tintedFrom_ = palette().cacheKey();
        }
        option.palette = tinted_;
    }
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace pellow::ui
