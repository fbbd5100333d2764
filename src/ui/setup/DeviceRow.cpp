/*
 * Builds a checkable row from a snapshot of one device, with the selection drawn by a separate
 * mark. Name and connection are read only in the constructor, so a changed device needs a new row,
 * which DevicesSection makes. The mark gets its first symbol from setSelected(), so the owner
 * calls that after construction.
 */
#include "ui/setup/DeviceRow.h"

#include "bluetooth/BluetoothPeripheralStore.h"
#include "ui/style/Typography.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/StatusDot.h"
#include "ui/widgets/SymbolView.h"

#include <QHBoxLayout>
#include <QPainter>

namespace pellow::ui {

namespace {
constexpr int kMinimumHeight = 34;
} // namespace

DeviceRow::DeviceRow(const BluetoothPeripheral &device, QWidget *parent)
    : Pressable(parent), address_(device.id), mark_(new SymbolView(18, 22))
{
    setCheckable(true);
    // DevicesSection reads this name to find the focused device again after a rebuild, so it must
    // stay equal to address().
    setObjectName(device.id);
    setAccessibleName(device.name);
    setAccessibleDescription(device.isConnected ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto *name = new ElidedLabel(device.name);
    setTextStyle(name, TextStyle::semiboldBody);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(8);
    auto *symbol = new SymbolView(16, 20);
    symbol->setSymbol(BluetoothPeripheralStore::symbolName(device.name), Tint::secondary);
    row->addWidget(symbol);
    row->addWidget(name, 1);
    row->addWidget(new StatusDot(device.isConnected ? Tint::green : Tint::grey));
    row->addWidget(mark_);
}

void DeviceRow::setSelected(bool selected)
{
    // The checked state and the mark change together here, so neither can show a different
    // selection.
    setChecked(selected);
    mark_->setSymbol(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                     selected ? Tint::blue : Tint::secondary);
}

void DeviceRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintRowBackground(painter);
}

} // namespace pellow::ui
