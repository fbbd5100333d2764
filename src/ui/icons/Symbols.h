#pragma once

#include "ui/style/Tint.h"

#include <QColor>
#include <QIcon>
#include <QString>

class QPainter;

namespace pellow::ui::symbols {

// Pellow's symbols, drawn for it as SVG in its resources (":/pellow/symbols/"),
// each named as the symbol it shows ("hand.pinch.fill"). Their ink is
// recoloured when drawn, so they follow the palette.

bool exists(const QString &name);

// The symbol in the tint's colour of the application palette at the time it
// is drawn; disabled, it takes the palette's disabled text colour.
QIcon icon(const QString &name, Tint tint = Tint::primary);

// The symbol in one colour, as a square centred in the rectangle.
void paint(QPainter &painter, const QString &name, const QRect &rect, const QColor &ink);

// The name of the symbol's drawing in the desktop's icon theme, one that a
// tray host recolours: "pellow-hand-pinch-fill-symbolic".
QString themeName(const QString &name);

// The tray's symbol drawn in one ink. Where its drawing is installed in the
// hicolor icon theme, the icon carries that name too, for the hosts that look
// it up.
QIcon trayIcon(const QString &name, const QColor &ink);

} // namespace pellow::ui::symbols
