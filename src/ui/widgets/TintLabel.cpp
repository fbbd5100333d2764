/*
 * Writes the tint into the label's own WindowText colour; changeEvent does so again after a
 * palette change, and applying_ stops the label's own setPalette from starting another round.
 */
#include "ui/widgets/TintLabel.h"

#include <QApplication>
#include <QEvent>

namespace pellow::ui {

TintLabel::TintLabel(Tint tint, TextStyle style, QWidget *parent) : QLabel(parent), tint_(tint)
{
    setTextStyle(this, style);
    setTextFormat(Qt::PlainText);
    applyTint();
}

void TintLabel::applyTint()
{
    // Setting the colour is itself a palette change.
    applying_ = true;
    QPalette own = palette();
    // Resolved against the application palette, since the label's own already carries the tinted
    // text.
    own.setColor(QPalette::WindowText, tintColor(tint_, QApplication::palette()));
    setPalette(own);
    applying_ = false;
}

void TintLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !applying_)
        applyTint();
}

} // namespace pellow::ui
