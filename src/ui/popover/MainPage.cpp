/*
 * Builds the popover's main page once and afterwards only changes what its widgets show. The
 * constructor stacks header, status card, device rows, peer line with actions, and footer, and
 * passes the controls' clicks on as the page's own signals, so whoever owns the page decides what
 * they do. present then takes a finished MainPageContent and spreads it over the widgets, adding
 * or deleting device rows to fit. The hotkey badge is updated apart from that, through
 * presentHotkeyFailure.
 */
#include "ui/popover/MainPage.h"

#include "ui/popover/DeviceRowView.h"
#include "ui/popover/StatusCard.h"
#include "ui/style/Metrics.h"
#include "ui/style/Typography.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/KeyBadge.h"
#include "ui/widgets/Separator.h"
#include "ui/widgets/StatusDot.h"
#include "ui/widgets/SymbolButton.h"
#include "ui/widgets/TextButton.h"
#include "ui/widgets/TintLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace pellow::ui {

namespace {

constexpr int kQuitMinWidth = 50;

TextButton *makeActionButton(const QString &text, const QString &symbol, TextButton::Look look)
{
    auto *button = new TextButton(text, look, TextButton::Size::large);
    button->setSymbol(symbol);
    return button;
}

} // namespace

// Most widgets are made here without a parent and get one when their layout is installed on a
// widget or added to the page's layout. The header's and footer's controls do not exist yet at
// this point: makeHeader and makeFooter create them further down.
MainPage::MainPage(const QString &versionText, QWidget *parent)
    : QWidget(parent), statusCard_(new StatusCard), deviceList_(new QVBoxLayout), peerAndActions_(new QWidget),
      peerDot_(new StatusDot), peerLine_(new ElidedLabel({}, Tint::secondary)),
      switchToMe_(makeActionButton(QStringLiteral("Switch to Me"), QStringLiteral("hand.draw.fill"),
                                   TextButton::Look::prominent)),
      quickConnect_(
          makeActionButton(QStringLiteral("Quick Connect"), QStringLiteral("bolt.fill"), TextButton::Look::bordered)),
      release_(makeActionButton(QStringLiteral("Release"), QStringLiteral("arrow.right.circle"),
                                TextButton::Look::prominent))
{
    release_->setTint(Tint::orange);
    setObjectName(QStringLiteral("mainPage"));
    peerDot_->setObjectName(QStringLiteral("peerDot"));
    peerLine_->setObjectName(QStringLiteral("peerLine"));
    setTextStyle(peerLine_, TextStyle::caption);
    switchToMe_->setObjectName(QStringLiteral("switchToMeButton"));
    quickConnect_->setObjectName(QStringLiteral("quickConnectButton"));
    release_->setObjectName(QStringLiteral("releaseButton"));

    // Signal to signal: the page does nothing itself on a click, and a listener needs to know only
    // the page.
    connect(statusCard_, &StatusCard::cancelClicked, this, &MainPage::cancelClicked);
    connect(switchToMe_, &TextButton::clicked, this, &MainPage::switchToMeClicked);
    connect(quickConnect_, &TextButton::clicked, this, &MainPage::quickConnectClicked);
    connect(release_, &TextButton::clicked, this, &MainPage::releaseClicked);

    deviceList_->setContentsMargins(0, 0, 0, 0);
    deviceList_->setSpacing(2);

    auto *peerRow = new QHBoxLayout;
    peerRow->setSpacing(8);
    peerRow->addWidget(peerDot_, 0, Qt::AlignVCenter);
    peerRow->addWidget(peerLine_, 1);

    auto *actions = new QVBoxLayout;
    actions->setSpacing(6);
    // All three buttons stay in the column for good. present shows either the first two or the
    // last, and the layout closes up around the hidden ones.
    actions->addWidget(switchToMe_);
    actions->addWidget(quickConnect_);
    actions->addWidget(release_);

    // Shown only while no switch runs.
    auto *peerAndActions = new QVBoxLayout(peerAndActions_);
    // The separators, the peer line and the buttons share one container, so a single setVisible in
    // present hides them together and leaves no stray separator.
    peerAndActions->setContentsMargins(0, 0, 0, 0);
    peerAndActions->setSpacing(10);
    peerAndActions->addWidget(new Separator);
    peerAndActions->addLayout(peerRow);
    peerAndActions->addWidget(new Separator);
    peerAndActions->addLayout(actions);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(metrics::kPageMargins);
    page->setSpacing(metrics::kPageSpacing);
    // makeHeader also sets about_, settings_ and hotkeyBadge_, and makeFooter sets quit_. Both
    // must have run before the tab order below reads those pointers.
    page->addWidget(makeHeader());
    page->addWidget(new Separator);
    page->addWidget(statusCard_);
    page->addWidget(new Separator);
    // Still empty here; present fills it. Its place in the page is fixed now, so rows added later
    // land between the card and the peer line.
    page->addLayout(deviceList_);
    page->addWidget(peerAndActions_);
    page->addSpacing(2);
    page->addWidget(makeFooter(versionText));

    // Tab goes top to bottom, as the page reads.
    const QList<QWidget *> order{about_,   settings_, statusCard_->cancelButton(), switchToMe_, quickConnect_,
                                 release_, quit_};
    // Each call links one pair, the second after the first, so the pairs must be set in order:
    // about to settings, settings to cancel, and so on to quit.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Returns the header without a parent; the caller's layout takes it over. It must run once only,
// as it sets the members that the rest of the page uses.
QWidget *MainPage::makeHeader()
{
    auto *title = new TintLabel(Tint::primary, TextStyle::headline);
    title->setText(QStringLiteral("Pellow"));
    // U+2303 (control) and U+2325 (option), spaced.
    auto *badge = new KeyBadge(QStringLiteral("\u2303 \u2325 D"));
    badge->setObjectName(QStringLiteral("hotkeyBadge"));
    // An empty reason stands for a working key, the same value that presentHotkeyFailure passes
    // when there is no failure.
    badge->setAvailability(kHotkeyName, QString());
    hotkeyBadge_ = badge;

    about_ = new SymbolButton(QStringLiteral("info.circle"), QStringLiteral("About"), Tint::secondary);
    about_->setObjectName(QStringLiteral("aboutButton"));
    connect(about_, &SymbolButton::clicked, this, &MainPage::aboutClicked);
    settings_ = new SymbolButton(QStringLiteral("gear"), QStringLiteral("Settings"), Tint::secondary);
    settings_->setObjectName(QStringLiteral("settingsButton"));
    connect(settings_, &SymbolButton::clicked, this, &MainPage::settingsClicked);

    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(title);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    // The stretch takes up the spare width, so the title and badge stay left and the two buttons
    // right.
    row->addStretch(1);
    row->addWidget(about_);
    row->addWidget(settings_);
    return header;
}

// As with the header, the footer is returned without a parent and gets one from the page's layout.
// It sets quit_, which the tab order needs.
QWidget *MainPage::makeFooter(const QString &versionText)
{
    auto *version = new TintLabel(Tint::tertiary, TextStyle::caption);
    version->setObjectName(QStringLiteral("versionText"));
    version->setText(versionText);
    quit_ = new TextButton(QStringLiteral("Quit"), TextButton::Look::tinted, TextButton::Size::small);
    quit_->setTint(Tint::red);
    quit_->setObjectName(QStringLiteral("quitButton"));
    quit_->setMinimumWidth(kQuitMinWidth);
    connect(quit_, &TextButton::clicked, this, &MainPage::quitClicked);

    auto *footer = new QWidget;
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(version);
    row->addStretch(1);
    row->addWidget(quit_);
    return footer;
}

// No value clears the reason. HotkeyStatus::registered does so too, since hotkeyFailureText gives
// an empty text for it.
void MainPage::presentHotkeyFailure(std::optional<HotkeyStatus> failure)
{
    hotkeyBadge_->setAvailability(kHotkeyName, failure ? hotkeyFailureText(*failure) : QString());
}

// May be called as often as the state changes: each call sets everything the content covers, so
// nothing of the previous content is left over.
void MainPage::present(const MainPageContent &content)
{
    statusCard_->present(content.status);

    // Only the number of rows is matched here. Going from three devices to one deletes the last
    // two rows, and deleting a widget also takes it out of the layout.
    while (deviceRows_.size() > content.devices.size())
        delete deviceRows_.takeLast();
    while (deviceRows_.size() < content.devices.size()) {
        auto *row = new DeviceRowView;
        deviceList_->addWidget(row);
        deviceRows_.append(row);
    }
    // Rows are filled by position and not bound to a device, so a reordered list needs no moving
    // of widgets.
    for (qsizetype i = 0; i < content.devices.size(); ++i)
        deviceRows_[i]->present(content.devices[i]);

    peerAndActions_->setVisible(content.showsPeerAndActions);
    peerDot_->setTint(content.peerReachable ? Tint::green : Tint::grey);
    peerLine_->setText(content.peerText);
    // The buttons are set even while their container is hidden, so the right ones are there when
    // it shows again.
    const bool release = content.actions == MainPageContent::Actions::release;
    switchToMe_->setVisible(!release);
    quickConnect_->setVisible(!release);
    release_->setVisible(release);
}

} // namespace pellow::ui
