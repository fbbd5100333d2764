#pragma once

#include <QWidget>

namespace pellow::ui {

// A thin horizontal rule between the parts of a page.
class Separator final : public QWidget {
    Q_OBJECT
public:
    explicit Separator(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace pellow::ui
