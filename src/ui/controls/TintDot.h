#pragma once

#include "ui/style/Tint.h"

#include <QWidget>

namespace pellow::ui {

// A small filled circle in a tint: a device's or the peer's state.
class TintDot final : public QWidget {
    Q_OBJECT
public:
    explicit TintDot(QWidget *parent = nullptr);

    Tint tint() const { return tint_; }
    void setTint(Tint tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Tint tint_ = Tint::grey;
};

} // namespace pellow::ui
