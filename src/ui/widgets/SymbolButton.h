#pragma once

#include "ui/style/Tint.h"
#include "ui/widgets/Pressable.h"

namespace pellow::ui {

// A borderless button that shows only a symbol; its accessible name says what it does.
class SymbolButton : public Pressable {
    Q_OBJECT
public:
    SymbolButton(const QString &symbol, const QString &accessibleName, Tint tint = Tint::primary,
                 QWidget *parent = nullptr);

    QString symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString symbol_;
    Tint tint_;
};

} // namespace pellow::ui
