#pragma once

#include "ui/widgets/SymbolButton.h"

namespace pellow::ui {

// The borderless left chevron that takes a page back.
class BackButton final : public SymbolButton {
    Q_OBJECT
public:
    explicit BackButton(QWidget *parent = nullptr);
};

} // namespace pellow::ui
