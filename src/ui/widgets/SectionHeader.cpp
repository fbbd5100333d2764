/*
 * Lays out a symbol, two lines of text and a chevron as one pressable row; the row paints its own
 * background and the child widgets draw the rest. No open flag is kept here: setOpen() just swaps
 * the chevron, and CollapsibleSection holds the state. A click therefore leaves the chevron as it
 * is until the owner calls setOpen().
 */
#include "ui/widgets/SectionHeader.h"

#include "ui/style/Typography.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/SymbolView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace pellow::ui {

namespace {
constexpr int kMinimumHeight = 56;
} // namespace

SectionHeader::SectionHeader(const QString &symbol, const QString &title, QWidget *parent)
    : Pressable(parent), subtitle_(new ElidedLabel({}, Tint::secondary)), chevron_(new SymbolView(12, 16))
{
    // The button's own text is never set, as the title is a child label, so the accessible name
    // has to be given here.
    setAccessibleName(title);
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto *titleLabel = new ElidedLabel(title);
    setTextStyle(titleLabel, TextStyle::semiboldSubheadline);
    setTextStyle(subtitle_, TextStyle::caption);
    // Gives the chevron its first symbol, to match a section that starts closed.
    setOpen(false);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitle_);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 8, 8, 8);
    row->setSpacing(8);
    auto *symbolView = new SymbolView(18, 22);
    symbolView->setSymbol(symbol, Tint::secondary);
    row->addWidget(symbolView);
    // The texts take the spare width, which keeps the chevron at the far edge; when room is short
    // they elide.
    row->addLayout(texts, 1);
    row->addWidget(chevron_);
}

void SectionHeader::setSubtitle(const QString &subtitle)
{
    subtitle_->setText(subtitle);
    setAccessibleDescription(subtitle);
}

QString SectionHeader::subtitle() const
{
    return subtitle_->text();
}

void SectionHeader::setOpen(bool open)
{
    chevron_->setSymbol(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), Tint::secondary);
}

void SectionHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Child widgets are painted after their parent, so the wash lies beneath the texts and
    // symbols.
    paintRowBackground(painter);
}

} // namespace pellow::ui
