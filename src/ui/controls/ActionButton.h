#pragma once

#include "ui/setup/SetupStyle.h"

#include <QPushButton>

namespace pellow::ui {

// The one button of a group drawn filled: in the palette's accent colour, or
// in a tint. Large, spanning its width.
class ActionButton final : public QPushButton {
    Q_OBJECT
public:
    // Without a tint, the palette's highlight colour.
    explicit ActionButton(const QString &text, QWidget *parent = nullptr);
    ActionButton(const QString &text, Tint tint, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fill() const;

    bool tinted_ = false;
    Tint tint_ = Tint::blue;
};

} // namespace pellow::ui
