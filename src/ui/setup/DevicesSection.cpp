/*
 * Shows the model's device list as rows and switches between a scan message, an empty hint and the
 * list. The constructor builds the fixed parts and connects three model signals: a new device list
 * rebuilds the rows, while loading and selection changes only update what is there. The list
 * widget lives either directly in the section's layout or inside the scroll area, and moves
 * between them as the row count crosses the limit. Clicks go to the model, and the rows change
 * when its signal comes back.
 */
#include "ui/setup/DevicesSection.h"

#include "ui/setup/DeviceRow.h"
#include "ui/setup/SetupModel.h"
#include "ui/style/Tint.h"
#include "ui/style/Typography.h"
#include "ui/widgets/Discard.h"
#include "ui/widgets/Spinner.h"
#include "ui/widgets/TintLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pellow::ui {

DevicesSection::DevicesSection(SetupModel &model, QWidget *parent)
    : QWidget(parent), model_(model), scanning_(new QWidget), nothingFound_(new QWidget), list_(new QWidget),
      listLayout_(new QVBoxLayout(list_)), scroller_(new QScrollArea)
{
    auto *scanningText = new TintLabel(Tint::secondary, TextStyle::subheadline);
    scanningText->setText(QStringLiteral("Scanning paired devices..."));
    auto *scanningRow = new QHBoxLayout(scanning_);
    scanningRow->setContentsMargins(8, 6, 8, 6);
    scanningRow->setSpacing(8);
    scanningRow->addWidget(new Spinner);
    scanningRow->addWidget(scanningText, 1);

    auto *none = new QLabel(QStringLiteral("No paired Bluetooth devices found"));
    setTextStyle(none, TextStyle::subheadline);
    none->setWordWrap(true);
    auto *hint = new TintLabel(Tint::secondary, TextStyle::caption);
    hint->setText(
        QStringLiteral("Pair your Magic Keyboard and Trackpad via System Settings first, then come back here."));
    hint->setWordWrap(true);
    auto *noneLayout = new QVBoxLayout(nothingFound_);
    noneLayout->setContentsMargins(8, 4, 8, 4);
    noneLayout->setSpacing(4);
    noneLayout->addWidget(none);
    noneLayout->addWidget(hint);

    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setWidgetResizable(true);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroller_->setFixedHeight(kScrollingHeight);
    scroller_->viewport()->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scanning_);
    layout->addWidget(nothingFound_);
    layout->addWidget(list_);
    layout->addWidget(scroller_);

    connect(&model_, &SetupModel::pairedDevicesChanged, this, &DevicesSection::rebuildRows);
    connect(&model_, &SetupModel::loadingChanged, this, &DevicesSection::showState);
    connect(&model_, &SetupModel::selectionChanged, this, &DevicesSection::showSelection);
    // The signals report only later changes, so the first state is drawn here.
    rebuildRows();
}

bool DevicesSection::isScrolling() const
{
    // No separate flag is kept: where list_ currently sits is the state itself.
    return scroller_->widget() == list_;
}

void DevicesSection::rebuildRows()
{
    // Keep the keyboard on the same device when a scan re-orders the list.
    const QWidget *focused = focusWidget();
    // Read before the old rows are discarded. A row's object name is its device address; focus on
    // anything else gives a text that matches no row below.
    const QString focusedAddress =
        focused && focused != this && isAncestorOf(focused) ? focused->objectName() : QString();
    for (DeviceRow *row : std::as_const(rows_))
        discard(row);
    rows_.clear();
    for (const BluetoothPeripheral &device : model_.pairedDevices()) {
        auto *row = new DeviceRow(device);
        // The address is captured by copy, because the loop's reference does not outlive this
        // call.
        connect(row, &DeviceRow::clicked, this, [this, address = device.id] { model_.toggleSelection(address); });
        listLayout_->addWidget(row);
        rows_.append(row);
    }
    // With 4 rows the list stands in the layout, with 5 it scrolls. It is moved only when that
    // answer changes.
    const bool scrolling = rows_.size() >= kScrollingFrom;
    if (scrolling && !isScrolling()) {
        layout()->removeWidget(list_);
        scroller_->setWidget(list_);
    } else if (!scrolling && isScrolling()) {
        // takeWidget() releases the list without deleting it. Index 2 puts it back after scanning_
        // and nothingFound_.
        scroller_->takeWidget();
        static_cast<QVBoxLayout *>(layout())->insertWidget(2, list_);
    }
    // QScrollArea::setWidget() turns this on, so it is cleared after the move.
    list_->setAutoFillBackground(false);
    showSelection();
    // Comes after the move, as it asks isScrolling(), and before the focus is set, so that the
    // list is visible by then.
    showState();
    for (DeviceRow *row : rows_)
        if (row->address() == focusedAddress)
            row->setFocus(Qt::OtherFocusReason);
}

void DevicesSection::showState()
{
    const bool empty = rows_.isEmpty();
    // Existing rows stay on screen during a new scan; the message appears only when there are
    // none.
    scanning_->setVisible(empty && model_.isLoading());
    nothingFound_->setVisible(empty && !model_.isLoading());
    list_->setVisible(!empty);
    scroller_->setVisible(isScrolling());
}

void DevicesSection::showSelection()
{
    for (DeviceRow *row : rows_)
        row->setSelected(model_.isSelected(row->address()));
}

} // namespace pellow::ui
