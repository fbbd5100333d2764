/*
 * Finds the texts in a grabbed window picture that are too faint to read well. lowContrastTexts()
 * walks the window's child widgets, asks shownText() what each one draws, maps its visible part to
 * picture pixels and hands that box to measuredContrast(), which judges the pixels alone and never
 * asks the widget for its colours.
 */
#include "ui/TextContrast.h"

#include "ui/style/Contrast.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/KeyBadge.h"

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace pellow::test {

namespace {

QString shownText(const QWidget *widget)
{
    // A label that holds a pixmap draws a picture, so it counts as having no text.
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->pixmap().isNull() ? label->text() : QString();
    if (auto *label = qobject_cast<const ui::ElidedLabel *>(widget))
        return label->text();
    // A dialog's push buttons are the desktop style's drawing in its palette, not Pellow's.
    if (qobject_cast<const QPushButton *>(widget))
        return {};
    // Must stay below the push button test: a QPushButton is a QAbstractButton too and would be
    // measured here.
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *badge = qobject_cast<const ui::KeyBadge *>(widget))
        return badge->keys();
    return {};
}

// The lowest ratio a text's box shows: its commonest colour against the pixel furthest from it.
double measuredContrast(const QImage &picture, const QRect &box)
{
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    // 1.0 is the ratio of a colour to itself. A box of one flat colour, such as text in its
    // background's own colour, keeps it and is reported as low.
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, ui::contrastRatio(QColor(it.key()), QColor(background)));
    return best;
}

} // namespace

QStringList lowContrastTexts(const QWidget &window, const QImage &picture)
{
    QStringList low;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const qreal scale = picture.devicePixelRatio();
    for (const QWidget *widget : window.findChildren<QWidget *>()) {
        const QString text = shownText(widget);
        if (text.trimmed().isEmpty() || !widget->isVisibleTo(&window) || !widget->isEnabled())
            continue;
        // Only what shows: a row scrolled out of its list is clipped away.
        const QRect seen = widget->visibleRegion().boundingRect();
        if (seen.isEmpty())
            continue;
        const QRect inWindow(widget->mapTo(&window, seen.topLeft()), seen.size());
        // Widget coordinates are logical and the picture's are physical: at a ratio of 2, a 100 by
        // 20 box at (10, 5) covers 200 by 40 pixels from (20, 10). The intersection keeps pixel()
        // inside the picture.
        const QRect box = QRect(inWindow.topLeft() * scale, inWindow.size() * scale).intersected(image.rect());
        if (box.isEmpty())
            continue;
        const double ratio = measuredContrast(image, box);
        if (ratio < ui::kTextContrast)
            low.append(QStringLiteral("\"%1\" %2:1").arg(text).arg(ratio, 0, 'f', 2));
    }
    return low;
}

} // namespace pellow::test
