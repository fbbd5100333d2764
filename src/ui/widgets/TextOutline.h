#pragma once

#include <QFont>
#include <QPainterPath>
#include <QSizeF>
#include <QString>

namespace pellow::ui {

// A short text as a filled path, its top left at (0, 0), and the box it
// takes up (its advance by the font's line height).
struct TextOutline {
    QPainterPath path;
    QSizeF size;
};

// Shapes the text on a thread of its own whose font cache ends with it: a face
// opened for a few fixed glyphs is then not kept loaded for the rest of the run.
TextOutline outlineText(const QFont &font, const QString &text);

} // namespace pellow::ui
