/*
 * Builds one fixed dark palette for UI tests from a few given colours, with the bevel shades
 * derived from the window colour and the disabled group changed at the end.
 */
#include "DarkPalette.h"

namespace pellow::test {

QPalette darkPalette()
{
    const QColor window(0x2b, 0x2b, 0x2d), text(0xe8, 0xe8, 0xea), dimmed(0x80, 0x80, 0x84);
    QPalette dark;
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    // The factors are percentages: lighter(115) is 15 % brighter than the window colour, and
    // darker(130) further down divides its brightness by 1.3.
    dark.setColor(QPalette::AlternateBase, window.lighter(115));
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3f));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x7b, 0xd9));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(0xa8, 0xa8, 0xac));
    dark.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    dark.setColor(QPalette::LinkVisited, QColor(0xb4, 0x9c, 0xff));
    dark.setColor(QPalette::Light, window.lighter(160));
    dark.setColor(QPalette::Midlight, window.lighter(130));
    dark.setColor(QPalette::Mid, window.darker(130));
    dark.setColor(QPalette::Dark, window.darker(160));
    dark.setColor(QPalette::Shadow, Qt::black);
    // setColor() without a group writes active, inactive and disabled alike, so these overrides
    // must come last.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, dimmed);
    dark.setColor(QPalette::Disabled, QPalette::Button, window);
    return dark;
}

} // namespace pellow::test
