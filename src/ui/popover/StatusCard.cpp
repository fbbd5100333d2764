/*
 * Lays out one row of a state picture, two lines of text and a button, and fills it from a status
 * value. The constructor builds every widget once; present() then only changes texts, the symbol
 * and what is visible, so it can run again for each new status. It has to run before the card is
 * shown, since until then nothing here chooses between symbol and spinner. A press of the button
 * leaves as cancelClicked(), and the card itself takes no action.
 */
#include "ui/popover/StatusCard.h"

#include "ui/widgets/Spinner.h"
#include "ui/widgets/SymbolView.h"
#include "ui/widgets/TextButton.h"
#include "ui/widgets/TintLabel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace pellow::ui {

namespace {
constexpr int kSymbolSide = 24;
} // namespace

StatusCard::StatusCard(QWidget *parent)
    : QWidget(parent), symbol_(new SymbolView(kSymbolSide)), spinner_(new Spinner),
      title_(new TintLabel(Tint::primary, TextStyle::semiboldSubheadline)),
      subtitle_(new TintLabel(Tint::secondary, TextStyle::caption)),
      cancel_(new TextButton(QStringLiteral("Cancel"), TextButton::Look::bordered, TextButton::Size::small))
{
    symbol_->setObjectName(QStringLiteral("statusSymbol"));
    spinner_->setObjectName(QStringLiteral("spinner"));
    spinner_->setAccessibleName(QStringLiteral("In progress"));
    title_->setObjectName(QStringLiteral("title"));
    subtitle_->setObjectName(QStringLiteral("subtitle"));
    subtitle_->setWordWrap(true);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel_, &TextButton::clicked, this, &StatusCard::cancelClicked);

    // The symbol and the spinner take turns in one 24-point slot.
    auto *slot = new QWidget;
    // The fixed size keeps the texts in place whichever of the two is visible. Both go into grid
    // cell 0, 0, so they overlap rather than sit side by side.
    slot->setFixedSize(kSymbolSide, kSymbolSide);
    auto *slotLayout = new QGridLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->addWidget(symbol_, 0, 0, Qt::AlignCenter);
    slotLayout->addWidget(spinner_, 0, 0, Qt::AlignCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(slot, 0, Qt::AlignVCenter);
    // The stretch of 1 gives the texts all spare width. A hidden button takes no room in the
    // layout, so the subtitle then has more width before it wraps.
    row->addLayout(texts, 1);
    row->addWidget(cancel_, 0, Qt::AlignVCenter);
}

QWidget *StatusCard::cancelButton() const
{
    return cancel_;
}

void StatusCard::present(const MainPageContent::Status &status)
{
    symbol_->setSymbol(status.symbol, status.tint);
    symbol_->setVisible(!status.spinning);
    spinner_->setVisible(status.spinning);
    title_->setText(status.title);
    subtitle_->setText(status.subtitle);
    cancel_->setVisible(status.showsCancel);
}

} // namespace pellow::ui
