#pragma once

class QWidget;

namespace pellow::ui {

// Takes a widget off the page at once and deletes it from the event loop,
// so a button can be dropped from within its own click.
void discard(QWidget *widget);

} // namespace pellow::ui
