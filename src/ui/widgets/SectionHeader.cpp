#include "SectionHeader.h"

#include "ElidedLabel.h"
#include "Symbol.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace pellow {

namespace {
constexpr int kMinimumHeight = 56;
} // namespace

SectionHeader::SectionHeader(const QString &symbol, const QString &title, QWidget *parent)
    : Pressable(parent), subtitle_(new ElidedLabel), chevron_(new SymbolLabel(QStringLiteral("chevron.right"), 12, 16, Tint::secondary))
{
    setAccessibleName(title);
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto *titleLabel = new ElidedLabel(title);
    setTextStyle(titleLabel, TextStyle::subheadline);
    titleLabel->setFont(textFont(TextStyle::semiboldBody, titleLabel->font()));
    setTextStyle(subtitle_, TextStyle::caption);
    setSecondaryText(subtitle_);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitle_);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 8, 8, 8);
    row->setSpacing(8);
    row->addWidget(new SymbolLabel(symbol, 18, 22, Tint::secondary));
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
    paintRowBackground(painter);
}

} // namespace pellow
