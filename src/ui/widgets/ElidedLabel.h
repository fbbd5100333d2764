#pragma once

#include "ui/style/Tint.h"

#include <QWidget>

#include <optional>

namespace pellow::ui {

// One line of text that ends in "…" when the width runs out, with the whole
// text as its tooltip then. Drawn in its tint, or without one in the
// widget's foreground role.
class ElidedLabel final : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, std::optional<Tint> tint = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateToolTip();

    QString text_;
    std::optional<Tint> tint_;
};

} // namespace pellow::ui
