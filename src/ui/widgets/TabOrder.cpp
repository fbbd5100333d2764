/*
 * Walks widgets and layouts depth first, gathers those that take Tab focus, then links each to the
 * one before it. The two collect overloads call each other: a widget descends into its layout, a
 * layout into its items.
 */
#include "ui/widgets/TabOrder.h"

#include <QLayout>
#include <QList>
#include <QScrollArea>
#include <QWidget>

namespace pellow::ui {

namespace {

void collect(QLayout *layout, QList<QWidget *> &order);

void collect(QWidget *widget, QList<QWidget *> &order)
{
    if (widget->focusPolicy() & Qt::TabFocus)
        order.append(widget);
    if (auto *scroller = qobject_cast<QScrollArea *>(widget)) {
        if (scroller->widget())
            collect(scroller->widget(), order);
        // The content was reached through widget(), so the scroll area's own layout is not
        // followed.
        return;
    }
    if (widget->layout())
        collect(widget->layout(), order);
}

void collect(QLayout *layout, QList<QWidget *> &order)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget())
            collect(widget, order);
        else if (QLayout *inner = item->layout())
            collect(inner, order);
    }
}

} // namespace

void orderTabsByLayout(QWidget *root)
{
    QList<QWidget *> order;
    collect(root, order);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

} // namespace pellow::ui
