/*
 * Lays out the about page from top to bottom in its constructor and builds the acknowledgements
 * alert when it is asked for. The check button calls the updater directly and is enabled as the
 * updater's signal says, while the back button only raises backRequested() and leaves the
 * navigation to the host. The alert joins updatesText() with the licence notices found under the
 * settings' docRoot. The updater and the opener are held by reference and must outlive the page.
 */
#include "ui/about/AboutPage.h"

#include "app/update/AppUpdater.h"
#include "platform/UrlOpener.h"
#include "ui/about/AcknowledgementsDialog.h"
#include "ui/about/LicenceNotices.h"
#include "ui/style/Metrics.h"
#include "ui/style/Typography.h"
#include "ui/widgets/BackButton.h"
#include "ui/widgets/Separator.h"
#include "ui/widgets/TextButton.h"
#include "ui/widgets/TintLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pellow::ui {

namespace {

constexpr int kIconSize = 64;
constexpr int kButtonSpacing = 8;

} // namespace

// The body has to read settings_, not settings, which has been moved from by then.
AboutPage::AboutPage(AppUpdater &updater, UrlOpener &opener, Settings settings, QWidget *parent)
    : QWidget(parent), updater_(updater), opener_(opener), settings_(std::move(settings))
{
    setFixedWidth(metrics::kPageWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(metrics::kPageMargins);
    layout->setSpacing(metrics::kPageSpacing);
    layout->addWidget(header());
    layout->addWidget(new Separator(this));

    if (!settings_.icon.isNull()) {
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("appIcon"));
        icon->setPixmap(settings_.icon.pixmap(kIconSize, kIconSize));
        // QIcon may give a smaller pixmap than asked for; the fixed size keeps the space at 64 by
        // 64 all the same.
        icon->setFixedSize(kIconSize, kIconSize);
        layout->addWidget(icon, 0, Qt::AlignHCenter);
    }
    auto *name = new QLabel(QStringLiteral("Pellow by Quendal"), this);
    setTextStyle(name, TextStyle::title);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    auto *version = new TintLabel(Tint::secondary, TextStyle::caption, this);
    version->setText(settings_.versionText);
    version->setObjectName(QStringLiteral("versionText"));
    layout->addWidget(version, 0, Qt::AlignHCenter);
    layout->addWidget(new Separator(this));

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(kButtonSpacing);
    // Buttons appear in the order of the calls; the button is returned so that the caller can
    // connect it.
    const auto add = [this, buttons](const QString &text, TextButton::Look look) {
        auto *button = new TextButton(text, look, TextButton::Size::large, this);
        buttons->addWidget(button);
        return button;
    };
    checkButton_ = add(QStringLiteral("Check for Updates"), TextButton::Look::prominent);
    connect(checkButton_, &TextButton::clicked, &updater_, &AppUpdater::checkForUpdates);
    for (const char *text : {"Help Center", "Privacy Policy", "Terms of Service"}) {
        connect(add(QString::fromUtf8(text), TextButton::Look::bordered), &TextButton::clicked, this,
                [this] { opener_.open(settings_.helpUrl); });
    }
    connect(add(QStringLiteral("Acknowledgements"), TextButton::Look::bordered), &TextButton::clicked, this,
            &AboutPage::showAcknowledgements);
    layout->addLayout(buttons);

    // Uses checkButton_, so it has to come after the buttons are made.
    followUpdater();
}

QWidget *AboutPage::header()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    // The page's own layout sets the margins already; the default ones here would indent the row a
    // second time.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *back = new BackButton(row);
    back->setObjectName(QStringLiteral("back"));
    connect(back, &BackButton::clicked, this, &AboutPage::backRequested);
    auto *title = new QLabel(QStringLiteral("About"), row);
    setTextStyle(title, TextStyle::headline);
    layout->addWidget(back);
    layout->addWidget(title);
    layout->addStretch();
    return row;
}

void AboutPage::followUpdater()
{
    // The present state is read first, as the signal tells only of changes.
    checkButton_->setEnabled(updater_.canCheckForUpdates());
    connect(&updater_, &AppUpdater::canCheckForUpdatesChanged, checkButton_, &TextButton::setEnabled);
}

QString AboutPage::updatesText() const
{
    if (updater_.hasFeed())
        return QStringLiteral(
            "Pellow checks for app updates itself, with Qt Network, and verifies each "
            "download's signature with libsodium.");
    return QStringLiteral("Pellow gets its app updates from your system's package manager.");
}

// The notices are read from disk at each call. The parent is the top-level window rather than this
// page, and deleting the dialog earlier than that parent does is up to the caller.
AcknowledgementsDialog *AboutPage::makeAcknowledgements()
{
    const QString informative =
        updatesText() + QStringLiteral(" Pellow is built on these libraries, whose notices follow.");
    return new AcknowledgementsDialog(informative, licenceNotices(settings_.docRoot), window());
}

void AboutPage::showAcknowledgements()
{
    AcknowledgementsDialog *dialog = makeAcknowledgements();
    // Without this, each opening would leave a finished dialog behind until its parent goes. The
    // dialog is deleted as exec() ends, so the pointer must not be used after it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
}

} // namespace pellow::ui
