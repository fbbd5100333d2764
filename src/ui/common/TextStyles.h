#pragma once

class QFrame;
class QWidget;

namespace pellow::ui {

// The type sizes of the popover's pages, relative to the desktop's font.
void setHeadline(QWidget *widget); // bold body text
void setTitle(QWidget *widget);    // large, semibold
void setCaption(QWidget *widget);  // small
void setSmall(QWidget *widget);    // the small system size of dense text
// Dimmed text that follows the palette (light and dark).
void setSecondary(QWidget *widget);

// A thin horizontal line between the sections of a page.
QFrame *separator(QWidget *parent);

} // namespace pellow::ui
