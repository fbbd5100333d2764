#pragma once

#include <QPushButton>

namespace pellow::ui {

// The page's main action, filled with the palette's accent colour at every
// paint, so it follows the desktop from light to dark; disabled, it looks
// like any disabled button.
class ProminentButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace pellow::ui
