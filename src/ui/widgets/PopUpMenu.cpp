/*
 * A combo box that selects entries by their data, using a test from the caller, and opens with
 * Enter.
 */
#include "ui/widgets/PopUpMenu.h"

#include <QKeyEvent>

namespace pellow::ui {

PopUpMenu::PopUpMenu(const QString &accessibleName, QWidget *parent) : QComboBox(parent)
{
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void PopUpMenu::showValue(const std::function<bool(const QVariant &)> &matches)
{
    // The first match wins when several entries pass the test.
    for (int i = 0; i < count(); ++i)
        if (matches(itemData(i))) {
            setCurrentIndex(i);
            return;
        }
    // No entry is shown for an unknown value, rather than a wrong one.
    setCurrentIndex(-1);
}

void PopUpMenu::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The key stops here and does not travel on to a parent widget.
        showPopup();
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace pellow::ui
