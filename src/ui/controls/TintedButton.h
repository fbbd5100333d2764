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
};

} // namespace pellow::ui
