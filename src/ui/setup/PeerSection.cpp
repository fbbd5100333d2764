/*
 * Shows either one saved peer or the peers found on the network, and falls back to a search
 * message when there are neither. Each peerChanged from the model throws away all rows and builds
 * them anew, so no row is ever updated in place. "Add" calls the model directly, while "Remove"
 * only emits a signal for the page to handle. The object names of the buttons carry the keyboard
 * focus from the old rows to the new ones.
 */
#include "ui/setup/PeerSection.h"

#include "ui/setup/SetupModel.h"
#include "ui/setup/SetupTexts.h"
#include "ui/style/Tint.h"
#include "ui/style/Typography.h"
#include "ui/widgets/Discard.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/PeerTexts.h"
#include "ui/widgets/StatusDot.h"
#include "ui/widgets/TextButton.h"
#include "ui/widgets/TintLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pellow::ui {

namespace {

constexpr int kSavedRowHeight = 34;
constexpr int kDiscoveredRowHeight = 42;
constexpr int kSearchingHeight = 28;

// Elides a long text instead of widening the row; used for the detail line and the trust lines.
ElidedLabel *captionLabel(const QString &text)
{
    auto *label = new ElidedLabel(text, Tint::secondary);
    setTextStyle(label, TextStyle::caption);
    return label;
}

// The name over its detail line, as both kinds of row show them.
QVBoxLayout *nameAndDetail(const QString &name, const QString &detail)
{
    auto *nameLabel = new ElidedLabel(name);
    setTextStyle(nameLabel, TextStyle::semiboldBody);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(nameLabel);
    texts->addWidget(captionLabel(detail));
    return texts;
}

} // namespace

PeerSection::PeerSection(SetupModel &model, QWidget *parent)
    : QWidget(parent), model_(model), rows_(new QVBoxLayout(this))
{
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    connect(&model_, &SetupModel::peerChanged, this, &PeerSection::rebuild);
    rebuild();
}

void PeerSection::rebuild()
{
    // Keep the keyboard on the same button when the rows are drawn anew.
    const QWidget *focused = focusWidget();
    // Taken before the rows go. The name identifies the button across rebuilds: "remove" for the
    // saved peer, "add:" and the peer's id for a found one.
    const QString focusedName = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    // takeAt() hands over only the layout item, and the widget remains a child of the section, so
    // the two are disposed of separately.
    while (QLayoutItem *item = rows_->takeAt(0)) {
        discard(item->widget());
        delete item;
    }
    if (model_.savedPeer()) {
        rows_->addWidget(savedPeerRow());
    } else {
        const QList<NetworkDevice> peers = model_.discoverablePeers();
        for (const NetworkDevice &peer : peers)
            rows_->addWidget(discoveredPeerRow(peer));
        if (peers.isEmpty())
            rows_->addWidget(searchingRow());
    }
    // If the button no longer exists, as "remove" after the peer was removed, findChild() returns
    // null and no focus is set.
    if (!focusedName.isEmpty())
        if (QWidget *again = findChild<QWidget *>(focusedName))
            again->setFocus(Qt::OtherFocusReason);
}

QWidget *PeerSection::savedPeerRow()
{
    // Requires a saved peer, which rebuild() checks before calling; an empty optional must not be
    // dereferenced.
    const NetworkDevice peer = *model_.savedPeer();
    const bool reachable = model_.isPeerReachable();
    auto *row = new QWidget;
    row->setMinimumHeight(kSavedRowHeight);
    auto *remove = new TextButton(QStringLiteral("Remove"), TextButton::Look::tinted, TextButton::Size::small);
    remove->setTint(Tint::red);
    remove->setObjectName(QStringLiteral("remove"));
    // The button's text does not say which peer it acts on, so a screen reader gets the name here.
    remove->setAccessibleDescription(peer.name);
    connect(remove, &TextButton::clicked, this, &PeerSection::removeRequested);

    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 6, 4);
    layout->setSpacing(8);
    QVBoxLayout *texts =
        nameAndDetail(peer.name, reachabilityWord(reachable) + QStringLiteral(", ") + peerDetail(peer));
    // Adds one caption per returned line, and none for an empty result. The row height is a
    // minimum, so the row can grow with them.
    for (const QString &line : peerTrustDetail(peer, model_.comparisonCode())) {
        ElidedLabel *trust = captionLabel(line);
        trust->setObjectName(QStringLiteral("peerTrust"));
        texts->addWidget(trust);
    }
    layout->addLayout(texts, 1);
    layout->addWidget(new StatusDot(reachable ? Tint::green : Tint::grey));
    layout->addWidget(remove);
    return row;
}

QWidget *PeerSection::discoveredPeerRow(const NetworkDevice &peer)
{
    auto *row = new QWidget;
    row->setMinimumHeight(kDiscoveredRowHeight);
    auto *add = new TextButton(QStringLiteral("Add"), TextButton::Look::prominent, TextButton::Size::regular);
    // The id keeps the names of several "Add" buttons apart, so the focus returns to the same peer
    // even if the order changed.
    add->setObjectName(QStringLiteral("add:") + peer.id);
    add->setAccessibleDescription(peer.name);
    // The peer is captured by copy, since the reference points into a list that is local to
    // rebuild().
    connect(add, &TextButton::clicked, this, [this, peer] { model_.addPeer(peer); });

    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 6, 4);
    layout->setSpacing(8);
    layout->addLayout(nameAndDetail(peer.name, peerDetail(peer)), 1);
    layout->addWidget(add);
    return row;
}

QWidget *PeerSection::searchingRow()
{
    auto *searching = new TintLabel(Tint::secondary, TextStyle::subheadline);
    searching->setText(QStringLiteral("Searching for peer..."));
    searching->setMinimumHeight(kSearchingHeight);
    searching->setContentsMargins(8, 0, 8, 0);
    return searching;
}

} // namespace pellow::ui
