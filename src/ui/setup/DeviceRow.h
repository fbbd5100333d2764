#pragma once

#include "bluetooth/BluetoothPeripheral.h"
#include "ui/widgets/Pressable.h"

namespace pellow::ui {

class SymbolView;

// One candidate device: its symbol, name and connection dot, and at the
// right whether it is selected. A click (or Space, Enter) toggles the selection.
class DeviceRow : public Pressable {
    Q_OBJECT
public:
    explicit DeviceRow(const BluetoothPeripheral &device, QWidget *parent = nullptr);

    QString address() const { return address_; }
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString address_;
    SymbolView *mark_;
};

} // namespace pellow::ui
