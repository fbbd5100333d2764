#pragma once

#include "Pressable.h"
#include "SetupStyle.h"

namespace pellow {

// A text button of the page: prominent (filled with the accent colour),
// tinted (the tint's text on a light wash of it) or bordered (plain text on a
// light wash), in one of three heights.
class TextButton : public Pressable {
    Q_OBJECT
public:
    enum class Look { prominent, tinted, bordered };
    enum class Size { small, regular, large };

    TextButton(const QString &text, Look look, Size size, QWidget *parent = nullptr);
    // Tinted buttons only; prominent ones use the palette's highlight.
    void setTint(Tint tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int buttonHeight() const;
    int horizontalPadding() const;

    Look look_;
    Size size_;
    Tint tint_ = Tint::blue;
};

} // namespace pellow
