/*
 * Stacks a header above a body that holds the content, and slides the body by animating its
 * maximum height. setOpen() records the new state first, then starts the slide or goes straight to
 * finishSlide(), which brings the body in line with open_. A press on the header is only passed on
 * as headerPressed(), so the owner has to call setOpen() in answer.
 */
#include "ui/widgets/CollapsibleSection.h"

#include "ui/widgets/SectionHeader.h"

#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace pellow::ui {

namespace {
constexpr int kSlideMilliseconds = 120;
} // namespace

CollapsibleSection::CollapsibleSection(const QString &symbol, const QString &title, QWidget *content, QWidget *parent)
    : QWidget(parent), header_(new SectionHeader(symbol, title)), body_(new QWidget),
      slide_(new QVariantAnimation(this))
{
    auto *bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 8);
    bodyLayout->addWidget(content);
    body_->setVisible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    layout->addWidget(body_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    slide_->setDuration(kSlideMilliseconds);
    slide_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(slide_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &height) { body_->setMaximumHeight(height.toInt()); });
    connect(slide_, &QVariantAnimation::finished, this, &CollapsibleSection::finishSlide);
    connect(header_, &SectionHeader::clicked, this, &CollapsibleSection::headerPressed);
}

void CollapsibleSection::setSubtitle(const QString &subtitle)
{
    header_->setSubtitle(subtitle);
}

void CollapsibleSection::setOpen(bool open)
{
    if (open == open_)
        return;
    open_ = open;
    header_->setOpen(open);
    // A slide may still be under way. Its height at this moment becomes the start of the next one:
    // closing at 80 of 200 pixels runs from 80 to 0.
    slide_->stop();
    const bool animate = isVisible() && style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this) > 0;
    if (!animate) {
        finishSlide();
        return;
    }
    const int from = body_->isVisible() ? body_->height() : 0;
    // Content with wrapped text needs a height that fits the actual width, which the size hint
    // does not give.
    const int to = !open ? 0 : body_->hasHeightForWidth() ? body_->heightForWidth(width()) : body_->sizeHint().height();
    // The cap comes before showing, or the body could appear at full height first.
    body_->setMaximumHeight(from);
    body_->setVisible(true);
    slide_->setStartValue(from);
    slide_->setEndValue(to);
    slide_->start();
}

void CollapsibleSection::finishSlide()
{
    // Lifting the cap lets the content grow later without being cut off. The body is hidden only
    // here, so it stays in view while it slides shut.
    body_->setMaximumHeight(QWIDGETSIZE_MAX);
    body_->setVisible(open_);
}

} // namespace pellow::ui
