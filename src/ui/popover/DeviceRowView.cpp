/*
 * Builds the widgets of one device row once and refills them on each call of present, so the same
 * row can later show another device.
 */
#include "ui/popover/DeviceRowView.h"

#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/StatusDot.h"
#include "ui/widgets/SymbolView.h"
#include "ui/widgets/TintLabel.h"

#include <QHBoxLayout>

namespace pellow::ui {

namespace {
constexpr int kSymbolSlot = 20;
constexpr int kSymbolSide = 16;
} // namespace

DeviceRowView::DeviceRowView(QWidget *parent)
    : QWidget(parent), symbol_(new SymbolView(kSymbolSide, kSymbolSlot)), name_(new ElidedLabel({}, Tint::primary)),
      dot_(new StatusDot), word_(new TintLabel(Tint::secondary, TextStyle::caption))
{
    setObjectName(QStringLiteral("deviceRow"));
    symbol_->setObjectName(QStringLiteral("deviceSymbol"));
    name_->setObjectName(QStringLiteral("deviceName"));
    dot_->setObjectName(QStringLiteral("deviceDot"));
    word_->setObjectName(QStringLiteral("deviceWord"));

    // The widgets were made without a parent; adding them to this layout makes the row their
    // owner.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    row->addWidget(symbol_);
    // The name alone stretches, which keeps the dot and the word at the right edge.
    row->addWidget(name_, 1);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    row->addWidget(word_);
}

void DeviceRowView::present(const MainPageContent::DeviceRow &row)
{
    symbol_->setSymbol(row.symbol, Tint::secondary);
    name_->setText(row.name);
    dot_->setTint(row.dot);
    word_->setText(row.word);
    // Hidden, not just empty, so that the layout gives it no spacing after the dot.
    word_->setVisible(!row.word.isEmpty());
}

} // namespace pellow::ui
