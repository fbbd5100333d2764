#include "AboutPage.h"

#include "AcknowledgementsDialog.h"
#include "LicenceNotices.h"
#include "app/update/AppUpdater.h"
#include "platform/UrlOpener.h"
#include "ui/common/BackButton.h"
#include "ui/common/ProminentButton.h"
#include "ui/common/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pellow::ui {

namespace {

constexpr int kIconSize = 64;
constexpr int kButtonSpacing = 8;
constexpr int kLargeButtonHeight = 30;

} // namespace

AboutPage::AboutPage(AppUpdater &updater, UrlOpener &opener, Settings settings, QWidget *parent)
    : QWidget(parent), updater_(updater), opener_(opener), settings_(std::move(settings))
{
    setFixedWidth(pageWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 14);
    layout->setSpacing(10);
    layout->addWidget(header());
    layout->addWidget(separator(this));

    if (!settings_.icon.isNull()) {
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("appIcon"));
        icon->setPixmap(settings_.icon.pixmap(kIconSize, kIconSize));
        icon->setFixedSize(kIconSize, kIconSize);
        layout->addWidget(icon, 0, Qt::AlignHCenter);
    }
    auto *name = new QLabel(QStringLiteral("Pellow by Quendal"), this);
    setTitle(name);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    auto *version = new QLabel(settings_.versionText, this);
    version->setObjectName(QStringLiteral("versionText"));
    setCaption(version);
    setSecondary(version);
    layout->addWidget(version, 0, Qt::AlignHCenter);
    layout->addWidget(separator(this));

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(kButtonSpacing);
    const auto add = [buttons](QPushButton *button) {
        button->setMinimumHeight(kLargeButtonHeight);
        buttons->addWidget(button);
        return button;
    };
    checkButton_ = add(new ProminentButton(QStringLiteral("Check for Updates"), this));
    connect(checkButton_, &QPushButton::clicked, &updater_, &AppUpdater::checkForUpdates);
    for (const char *text : {"Help Center", "Privacy Policy", "Terms of Service"}) {
        connect(add(new QPushButton(QString::fromUtf8(text), this)), &QPushButton::clicked, this,
                [this] { opener_.open(settings_.helpUrl); });
    }
    connect(add(new QPushButton(QStringLiteral("Acknowledgements"), this)), &QPushButton::clicked, this,
            &AboutPage::showAcknowledgements);
    layout->addLayout(buttons);

    followUpdater();
}

QWidget *AboutPage::header()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *back = new BackButton(row);
    back->setObjectName(QStringLiteral("back"));
    connect(back, &QToolButton::clicked, this, &AboutPage::backRequested);
    auto *title = new QLabel(QStringLiteral("About"), row);
    setHeadline(title);
    layout->addWidget(back);
    layout->addWidget(title);
    layout->addStretch();
    return row;
}

void AboutPage::followUpdater()
{
    checkButton_->setEnabled(updater_.canCheckForUpdates());
    connect(&updater_, &AppUpdater::canCheckForUpdatesChanged, checkButton_, &QPushButton::setEnabled);
}

QString AboutPage::updatesText() const
{
    if (updater_.hasFeed())
        return QStringLiteral("Pellow checks for app updates itself, with Qt Network, and verifies each "
                              "download's signature with OpenSSL.");
    return QStringLiteral("Pellow gets its app updates from your system's package manager.");
}

AcknowledgementsDialog *AboutPage::makeAcknowledgements()
{
    const QString informative =
        updatesText() + QStringLiteral(" Pellow is built on these libraries, whose notices follow.");
    return new AcknowledgementsDialog(informative, licenceNotices(settings_.docRoot), window());
}

void AboutPage::showAcknowledgements()
{
    AcknowledgementsDialog *dialog = makeAcknowledgements();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
}

} // namespace pellow::ui
