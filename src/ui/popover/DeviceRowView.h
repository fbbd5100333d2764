#pragma once

#include "ui/popover/MainPageContent.h"

#include <QWidget>

namespace pellow::ui {

class ElidedLabel;
class StatusDot;
class SymbolView;
class TintLabel;

// One managed device: its symbol, its name, a dot for its connection and,
// while no switch runs, "Connected" or "Disconnected".
class DeviceRowView final : public QWidget {
    Q_OBJECT
public:
    explicit DeviceRowView(QWidget *parent = nullptr);

    void present(const MainPageContent::DeviceRow &row);

private:
    SymbolView *symbol_;
    ElidedLabel *name_;
    StatusDot *dot_;
    TintLabel *word_;
};

} // namespace pellow::ui
