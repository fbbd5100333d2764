#pragma once

#include "ui/style/Tint.h"

#include <QWidget>

namespace pellow::ui {

// One of Pellow's symbols, drawn in a tint at a fixed size, centred in a slot
// that may be wider than the symbol.
class SymbolView final : public QWidget {
    Q_OBJECT
public:
    explicit SymbolView(int side, QWidget *parent = nullptr) : SymbolView(side, side, parent) {}
    SymbolView(int side, int slotWidth, QWidget *parent = nullptr);

    QString symbol() const { return symbol_; }
    Tint tint() const { return tint_; }
    void setSymbol(const QString &symbol, Tint tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int side_;
    QString symbol_;
    Tint tint_ = Tint::primary;
};

} // namespace pellow::ui
