#pragma once

#include <QPushButton>

namespace pellow::ui {

// The page's main action, filled with the palette's accent colour; disabled,
// it looks like any disabled button.
class ProminentButton final : public QPushButton {
public:
    explicit ProminentButton(const QString &text, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyAccent();
    bool applying_ = false;
};

} // namespace pellow::ui
