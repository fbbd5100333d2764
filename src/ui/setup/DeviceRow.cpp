#include "DeviceRow.h"

#include "ElidedLabel.h"
#include "StatusDot.h"
#include "Symbol.h"
#include "bluetooth/BluetoothPeripheralStore.h"

#include <QHBoxLayout>
#include <QPainter>

namespace pellow {

namespace {
constexpr int kMinimumHeight = 34;
} // namespace

DeviceRow::DeviceRow(const BluetoothPeripheral &device, QWidget *parent)
    : Pressable(parent), address_(device.id),
      mark_(new SymbolLabel(QStringLiteral("circle"), 18, 22, Tint::secondary))
{
    setCheckable(true);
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
    row->addWidget(new SymbolLabel(BluetoothPeripheralStore::symbolName(device.name), 16, 20, Tint::secondary));
    row->addWidget(name, 1);
    row->addWidget(new StatusDot(device.isConnected ? Tint::green : Tint::grey));
    row->addWidget(mark_);
}

void DeviceRow::setSelected(bool selected)
{
    setChecked(selected);
    mark_->setSymbol(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                     selected ? Tint::blue : Tint::secondary);
}

void DeviceRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintRowBackground(painter);
}

} // namespace pellow
