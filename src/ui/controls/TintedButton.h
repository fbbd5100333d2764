#pragma once

#include "ui/setup/SetupStyle.h"

#include <QPushButton>

namespace pellow::ui {

// An ordinary push button of the style whose text takes a tint ("Quit" in red).
class TintedButton final : public QPushButton {
    Q_OBJECT
public:
    TintedButton(const QString &text, Tint tint, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Tint tint_;
    // The widget's palette with the tinted text, made again only when that
    // palette changes. The style caches each button's image under the
    // palette's key: a palette changed at every paint is a new key each time,
    // and the cache filled with images never drawn again.
    QPalette tinted_;
    qint64 tintedFrom_ = 0;
};

} // namespace pellow::ui
