#pragma once

#include "Pressable.h"

namespace pellow {

// A borderless button that shows only a symbol; its accessible name says what it does.
class SymbolButton : public Pressable {
    Q_OBJECT
public:
    SymbolButton(const QString &symbol, const QString &accessibleName, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString symbol_;
};

} // namespace pellow
