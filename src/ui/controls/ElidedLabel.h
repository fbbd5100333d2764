#pragma once

#include "ui/setup/SetupStyle.h"

#include <QWidget>

namespace pellow::ui {

// One line of text that gives up width first, ending in "…" when cut.
class ElidedLabel final : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(Tint tint, QWidget *parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    Tint tint_;
};

} // namespace pellow::ui
