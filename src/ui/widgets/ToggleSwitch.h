#pragma once

#include "ui/widgets/Pressable.h"

namespace pellow::ui {

// An on/off switch; its accessible name is the title of its row.
class ToggleSwitch : public Pressable {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString &accessibleName, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace pellow::ui
