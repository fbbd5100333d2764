#pragma once

class QWidget;

namespace pellow::ui {

// Makes Tab follow the layouts under root, top to bottom, whatever order the
// widgets were made in: rows built later would otherwise come last.
void orderTabsByLayout(QWidget *root);

} // namespace pellow::ui
