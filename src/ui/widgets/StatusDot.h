#pragma once

#include "ui/style/Tint.h"

#include <QWidget>

namespace pellow::ui {

// The 8 by 8 reachability and connection dot.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    explicit StatusDot(Tint tint = Tint::grey, QWidget *parent = nullptr);

    void setTint(Tint tint);
    Tint tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Tint tint_;
};

} // namespace pellow::ui
