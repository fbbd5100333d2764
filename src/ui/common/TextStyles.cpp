/*
 * Sets text styles by scaling the font a widget has at the time of the call, and makes separator
 * lines.
 */
#include "TextStyles.h"

#include <QFrame>
#include <QWidget>

namespace pellow::ui {

namespace {

// The factor applies to the current size, so calls add up: setCaption() turns 10 points into 8,
// and a second call turns 8 into 6.4. Call one style once per widget.
void scaleFont(QWidget *widget, double factor, QFont::Weight weight)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    widget->setFont(font);
}

} // namespace

void setHeadline(QWidget *widget)
{
    scaleFont(widget, 1.0, QFont::Bold);
}

void setTitle(QWidget *widget)
{
    scaleFont(widget, 1.45, QFont::DemiBold);
}

void setCaption(QWidget *widget)
{
    scaleFont(widget, 0.8, QFont::Normal);
}

void setSmall(QWidget *widget)
{
    scaleFont(widget, 0.85, QFont::Normal);
}

void setSecondary(QWidget *widget)
{
    widget->setForegroundRole(QPalette::PlaceholderText);
}

QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace pellow::ui
