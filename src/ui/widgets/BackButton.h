#pragma once

#include <QToolButton>

namespace pellow::ui {

// A borderless left chevron that takes a page back, drawn in the palette's
// text colour so it follows light and dark.
class BackButton final : public QToolButton {
public:
    explicit BackButton(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace pellow::ui
