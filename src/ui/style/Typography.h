#pragma once

#include <QFont>

class QWidget;

namespace pellow::ui {

// The one type scale of every page and window, relative to the desktop's font.
enum class TextStyle {
    title,    // "Pellow by Quendal"
    headline, // a page's title
    body,
    semiboldBody,        // names in rows, large buttons
    subheadline,         // rows' titles
    semiboldSubheadline, // the status card's and the sections' titles
    caption,             // details, small buttons, the footer
    badge,               // key combinations: small, monospaced, semibold
};

QFont textFont(TextStyle style);
void setTextStyle(QWidget *widget, TextStyle style);

} // namespace pellow::ui
