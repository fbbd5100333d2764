#pragma once

#include "ui/style/Tint.h"
#include "ui/style/Typography.h"

#include <QLabel>

namespace pellow::ui {

// A label whose text takes a tint of the application palette, light or dark,
// and follows it when the palette changes.
class TintLabel final : public QLabel {
    Q_OBJECT
public:
    TintLabel(Tint tint, TextStyle style, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTint();

    Tint tint_;
    bool applying_ = false;
};

} // namespace pellow::ui
