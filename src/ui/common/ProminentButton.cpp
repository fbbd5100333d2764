#include "ProminentButton.h"

#include <QApplication>
#include <QEvent>

namespace pellow::ui {

ProminentButton::ProminentButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    applyAccent();
}

void ProminentButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // Follows a change of the desktop's colours (light to dark and back).
    if (event->type() == QEvent::PaletteChange && !applying_)
        applyAccent();
}

void ProminentButton::applyAccent()
{
    applying_ = true;
    QPalette accented = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        accented.setColor(group, QPalette::Button, accented.color(group, QPalette::Highlight));
        accented.setColor(group, QPalette::ButtonText, accented.color(group, QPalette::HighlightedText));
    }
    setPalette(accented);
    applying_ = false;
}

} // namespace pellow::ui
