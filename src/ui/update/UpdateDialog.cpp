/*
 * Shows the steps of a software update in one window that is reused for each state. The
 * constructor builds all widgets once; showState() then fills them, hides what the phase does not
 * need and brings the window to the front. The dialog downloads nothing itself: it emits
 * downloadRequested() with the release of the last state shown, and hands links in the notes to
 * the opener.
 */
#include "ui/update/UpdateDialog.h"

#include "platform/UrlOpener.h"
#include "ui/style/Typography.h"
#include "ui/update/UpdateTexts.h"
#include "ui/widgets/TextButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace pellow::ui {

namespace {

constexpr int kIconSize = 64;
constexpr int kTextWidth = 340;
constexpr QSize kNotesSize(340, 180);

} // namespace

UpdateDialog::UpdateDialog(UrlOpener &opener, const QIcon &icon, const QString &currentVersion, QWidget *parent)
    : QDialog(parent), opener_(opener), currentVersion_(currentVersion)
{
    setWindowTitle(QStringLiteral("Software Update"));

    headline_ = new QLabel(this);
    setTextStyle(headline_, TextStyle::headline);
    headline_->setWordWrap(true);
    // A fixed width lets the wrapped text settle its own height, and keeps the window equally wide
    // in every state.
    headline_->setFixedWidth(kTextWidth);
    informative_ = new QLabel(this);
    informative_->setWordWrap(true);
    informative_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    informative_->setFixedWidth(kTextWidth);
    notes_ = new QTextBrowser(this);
    notes_->setFixedSize(kNotesSize);
    // The browser must not follow links itself, or a click would replace the notes; openLink()
    // decides instead.
    notes_->setOpenLinks(false);
    connect(notes_, &QTextBrowser::anchorClicked, this, &UpdateDialog::openLink);
    progress_ = new QProgressBar(this);
    // An empty range makes the bar a busy indicator without a percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(kTextWidth);

    download_ =
        new TextButton(QStringLiteral("Download"), TextButton::Look::prominent, TextButton::Size::regular, this);
    // Reads state_ at the time of the click, so the signal carries the release shown last, not one
    // from when the button was made.
    connect(download_, &TextButton::clicked, this, [this] { Q_EMIT downloadRequested(state_.release); });
    close_ = new QPushButton(this);
    // Enter closes the window only where nothing is offered; where a release
    // is, the keyboard is on "Download".
    close_->setAutoDefault(false);
    // As tall as the window's own button beside it.
    download_->setFixedHeight(close_->sizeHint().height());
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close_);
    buttons->addWidget(download_);

    auto *text = new QVBoxLayout;
    text->setSpacing(8);
    text->addWidget(headline_);
    text->addWidget(informative_);
    text->addWidget(notes_);
    text->addWidget(progress_);
    text->addSpacing(4);
    text->addLayout(buttons);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    // Without an icon there is no image column, and the text starts at the margin.
    if (!icon.isNull()) {
        auto *image = new QLabel(this);
        image->setPixmap(icon.pixmap(kIconSize, kIconSize));
        image->setFixedSize(kIconSize, kIconSize);
        layout->addWidget(image, 0, Qt::AlignTop);
    }
    layout->addLayout(text);
    // Ties the window to its layout's size hint: it shrinks and grows as showState() hides and
    // shows parts, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void UpdateDialog::showState(const UpdateState &state)
{
    // Kept for the download button, which needs the release after this call has returned.
    state_ = state;
    const UpdateTexts texts = updateTexts(state, currentVersion_);
    headline_->setText(texts.headline);
    informative_->setText(texts.informative);
    informative_->setVisible(!texts.informative.isEmpty());
    const bool offer = state.phase == UpdatePhase::updateAvailable;
    // Notes may come as HTML or as plain text; plain text set as HTML would lose its line breaks.
    if (Qt::mightBeRichText(state.release.releaseNotes))
        notes_->setHtml(state.release.releaseNotes);
    else
        notes_->setPlainText(state.release.releaseNotes);
    // The notes are filled in every phase but seen only with an offer, and an empty box is not
    // shown.
    notes_->setVisible(offer && !state.release.releaseNotes.isEmpty());
    progress_->setVisible(state.phase == UpdatePhase::checking || state.phase == UpdatePhase::downloading);
    download_->setVisible(offer);
    close_->setText(texts.closeButton);
    // Set anew for each state, since the same button is the default in one phase and not in the
    // next.
    close_->setDefault(!offer);
    show();
    raise();
    activateWindow();
    // Enter takes the offer when there is one.
    if (offer)
        download_->setFocus(Qt::OtherFocusReason);
}

void UpdateDialog::setCanDownload(bool canDownload)
{
    // Independent of the state: showState() changes whether the button is visible, not whether it
    // is enabled, so this setting lasts across phases.
    download_->setEnabled(canDownload);
}

QString UpdateDialog::headline() const
{
    return headline_->text();
}

QString UpdateDialog::informativeText() const
{
    return informative_->text();
}

void UpdateDialog::openLink(const QUrl &url)
{
    // Release notes come from the network: only web pages open from them.
    if (url.scheme() == u"https" || url.scheme() == u"http")
        opener_.open(url);
}

} // namespace pellow::ui
