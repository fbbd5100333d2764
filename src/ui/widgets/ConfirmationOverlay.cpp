/*
 * Shows a question on a card over the dimmed page and hands a "yes" to a callback. ask() fills the
 * card, stores the callback, shows the overlay and moves the focus to it; both buttons and Escape
 * end in close(), which hides it again. The signal asking() goes out with true on opening and with
 * false on closing, before the callback runs. There is room for one question: another ask()
 * replaces the text and callback of the first.
 */
#include "ui/widgets/ConfirmationOverlay.h"

#include "ui/style/Tint.h"
#include "ui/style/Typography.h"
#include "ui/widgets/TextButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace pellow::ui {

namespace {

// The card's own background, drawn rounded over the dimmed page.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.18);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(palette().color(QPalette::Window));
        // The one-pixel outline is centred on its path, so half a pixel of inset keeps it whole
        // within the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

} // namespace

ConfirmationOverlay::ConfirmationOverlay(QWidget *parent)
    : QWidget(parent), card_(new Card), title_(new QLabel), message_(new QLabel),
      cancel_(new TextButton(QStringLiteral("Cancel"), TextButton::Look::bordered, TextButton::Size::regular)),
      action_(new TextButton(QString(), TextButton::Look::tinted, TextButton::Size::regular))
{
    action_->setTint(Tint::red);
    setTextStyle(title_, TextStyle::headline);
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignHCenter);
    setTextStyle(message_, TextStyle::subheadline);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Equal stretch shares the spare width evenly between the two buttons.
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(action_, 1);

    auto *cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(16, 16, 16, 14);
    cardLayout->setSpacing(8);
    cardLayout->addWidget(title_);
    cardLayout->addWidget(message_);
    cardLayout->addSpacing(6);
    cardLayout->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 12);
    // The stretches above and below keep the card in the middle of the page.
    layout->addStretch(1);
    layout->addWidget(card_);
    layout->addStretch(1);

    connect(cancel_, &TextButton::clicked, this, [this] { close(false); });
    connect(action_, &TextButton::clicked, this, [this] { close(true); });
    // isAsking() is plain visibility, so the overlay has to start hidden, and an explicit hide()
    // also keeps it so when the parent is shown.
    hide();
}

void ConfirmationOverlay::ask(const QString &title, const QString &message, const QString &action,
                              std::function<void()> confirmed)
{
    title_->setText(title);
    message_->setText(message);
    action_->setText(action);
    action_->updateGeometry();
    card_->setAccessibleName(title);
    card_->setAccessibleDescription(message);
    confirmed_ = std::move(confirmed);
    show();
    // Sibling widgets created later would otherwise lie above the overlay.
    raise();
    // Sent before the focus moves, so a directly connected slot that shifts the focus does not
    // have the last word.
    Q_EMIT asking(true);
    // The safe answer is the one under the keyboard.
    cancel_->setFocus(Qt::OtherFocusReason);
}

QString ConfirmationOverlay::title() const
{
    return title_->text();
}

QString ConfirmationOverlay::message() const
{
    return message_->text();
}

void ConfirmationOverlay::close(bool confirmed)
{
    hide();
    Q_EMIT asking(false);
    // The callback is taken out and the member cleared before it runs, so it may call ask() itself
    // without its new callback being wiped. A moved-from std::function has no specified content,
    // hence the explicit null. On "Cancel" the callback is dropped unrun, together with what it
    // captured.
    std::function<void()> run = std::move(confirmed_);
    confirmed_ = nullptr;
    if (confirmed && run)
        run();
}

bool ConfirmationOverlay::event(QEvent *event)
{
    // Escape belongs to the question while it is asked, not to the popover.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Accepting the override makes Qt deliver Escape as an ordinary key press instead of a
        // shortcut, and that press then reaches keyPressEvent().
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ConfirmationOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ConfirmationOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A dark page is darkened with black; a light one is faded towards its own window colour.
    QColor scrim = isDarkPalette(palette()) ? QColor(0, 0, 0) : palette().color(QPalette::Window);
    scrim.setAlphaF(isDarkPalette(palette()) ? 0.55 : 0.75);
    painter.fillRect(rect(), scrim);
}

} // namespace pellow::ui
