#pragma once

#include "ui/style/Tint.h"
#include "ui/widgets/Pressable.h"

#include <optional>

namespace pellow::ui {

// The one text button of every page: prominent (filled with the accent
// colour or a tint, white label), tinted (the tint's label on a light wash
// of it) or bordered (plain label on a light wash), in one of three heights,
// with a symbol before the label if given. Large ones span their width.
class TextButton : public Pressable {
    Q_OBJECT
public:
    enum class Look { prominent, tinted, bordered };
    enum class Size { small, regular, large };

    TextButton(const QString &text, Look look, Size size, QWidget *parent = nullptr);
    // Prominent buttons fill with it instead of the accent colour; tinted ones take it for their label.
    void setTint(Tint tint);
    void setSymbol(const QString &symbol);
    QString symbol() const { return symbol_; }
    Look look() const { return look_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int buttonHeight() const;
    int horizontalPadding() const;
    int symbolSide() const;

    Look look_;
    Size size_;
    std::optional<Tint> tint_;
    QString symbol_;
};

} // namespace pellow::ui
