/*
 * Assembles the settings page and keeps it in step with its SetupModel. Control runs in a circle:
 * a click calls the model, the model changes and signals, and the show functions read the model
 * again and update the widgets. The three sections act on the same model, so the page passes no
 * data between them. Removing the peer and uninstalling first go through the confirmation overlay,
 * and leaving the page or uninstalling is only signalled to the owner.
 */
#include "ui/setup/SetupView.h"

#include "bluetooth/BluetoothPeripheralStore.h"
#include "core/Preferences.h"
#include "ui/setup/DevicesSection.h"
#include "ui/setup/PeerSection.h"
#include "ui/setup/PreferencesSection.h"
#include "ui/setup/SetupModel.h"
#include "ui/setup/SetupTexts.h"
#include "ui/style/Metrics.h"
#include "ui/style/Tint.h"
#include "ui/style/Typography.h"
#include "ui/widgets/BackButton.h"
#include "ui/widgets/CollapsibleSection.h"
#include "ui/widgets/ConfirmationOverlay.h"
#include "ui/widgets/Separator.h"
#include "ui/widgets/TabOrder.h"
#include "ui/widgets/TextButton.h"
#include "ui/widgets/TintLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace pellow::ui {

namespace {
// Between the parts of the page: its sections bring their own padding.
constexpr int kPartSpacing = 6;
} // namespace

// Members are initialised in the order the class declares them, not the order written here. The
// model must come first because the contents take a reference to it, and each content must exist
// before the collapsible section that wraps it.
SetupView::SetupView(BluetoothPeripheralStore &peripheralStore, NetworkDeviceStore &networkDeviceStore,
                     DeviceManager &deviceManager, Preferences &preferences, LoginItem &loginItem, Clock &clock,
                     QWidget *parent)
    : QWidget(parent),
      model_(new SetupModel(peripheralStore, networkDeviceStore, deviceManager, preferences, loginItem, clock, this)),
      page_(new QWidget), back_(new BackButton), devicesContent_(new DevicesSection(*model_)),
      peerContent_(new PeerSection(*model_)), preferencesContent_(new PreferencesSection(*model_)),
      devices_(new CollapsibleSection(QStringLiteral("rectangle.connected.to.line.below"), QStringLiteral("Devices"),
                                      devicesContent_)),
      peer_(new CollapsibleSection(QStringLiteral("desktopcomputer"), QStringLiteral("Peer Mac"), peerContent_)),
      preferences_(new CollapsibleSection(QStringLiteral("slider.horizontal.3"), QStringLiteral("Preferences"),
                                          preferencesContent_)),
      save_(new TextButton(QStringLiteral("Save"), TextButton::Look::prominent, TextButton::Size::large)),
      validation_(new TintLabel(Tint::secondary, TextStyle::caption)),
      uninstall_(new TextButton(QStringLiteral("Uninstall"), TextButton::Look::tinted, TextButton::Size::small)),
      confirmation_(new ConfirmationOverlay)
{
    // Gives the page its layout, and with it the parts created without a parent, before the page
    // itself goes into the stack.
    layOutPage();
    // The questions lie over the page, which takes no input while one is asked.
    auto *stack = new QStackedLayout(this);
    // Without this mode a stacked layout shows just its current widget, and the page would vanish
    // behind a question.
    stack->setStackingMode(QStackedLayout::StackAll);
    // The first widget added becomes the current one, which this mode keeps in front. Adding the
    // page first would put the overlay beneath it.
    stack->addWidget(confirmation_);
    stack->addWidget(page_);
    // Hidden until there is a question, so that it does not cover the page and take its clicks.
    confirmation_->hide();
    connect(confirmation_, &ConfirmationOverlay::asking, page_, &QWidget::setDisabled);

    connectControls();
    followModel();
    // The model's signals report later changes only, so the starting state is shown by hand from
    // here on. The back control needs at least one managed device, so a first run offers no way
    // back.
    back_->setVisible(model_->hasManagedDevices());
    orderTabsByLayout(page_);
    showSections();
    showSummaries();
    showSaveState();
    setMinimumWidth(metrics::kPageWidth);
}

void SetupView::layOutPage()
{
    auto *layout = new QVBoxLayout(page_);
    layout->setContentsMargins(metrics::kPageMargins);
    layout->setSpacing(kPartSpacing);
    layout->addWidget(makeHeader());
    layout->addWidget(new Separator);
    layout->addWidget(devices_);
    layout->addWidget(new Separator);
    layout->addWidget(peer_);
    layout->addWidget(new Separator);
    layout->addWidget(preferences_);
    layout->addWidget(new Separator);
    layout->addSpacing(4);
    layout->addWidget(save_);
    layout->addWidget(makeValidation());
    layout->addWidget(new Separator);
    layout->addWidget(makeFooter());
}

QWidget *SetupView::makeHeader()
{
    auto *title = new QLabel(QStringLiteral("Settings"));
    setTextStyle(title, TextStyle::headline);
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(back_);
    // The stretch gives the title all the width that is left, which keeps the back control at its
    // own size on the left.
    row->addWidget(title, 1);
    // The header keeps its height when the back control is hidden.
    header->setMinimumHeight(back_->sizeHint().height());
    return header;
}

QWidget *SetupView::makeValidation()
{
    validation_->setWordWrap(true);
    validation_->setAlignment(Qt::AlignHCenter);
    return validation_;
}

QWidget *SetupView::makeFooter()
{
    uninstall_->setTint(Tint::red);
    auto *footer = new QWidget;
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch takes up the free width and pushes the button to the right edge.
    row->addStretch(1);
    row->addWidget(uninstall_);
    return footer;
}

// Header presses do not open a section directly. They change the model, which signals back to
// showSections(), so opening one section closes the other.
void SetupView::connectControls()
{
    connect(back_, &BackButton::clicked, this, &SetupView::finished);
    connect(devices_, &CollapsibleSection::headerPressed, model_,
            [this] { model_->toggleSection(SetupModel::Section::devices); });
    connect(peer_, &CollapsibleSection::headerPressed, model_,
            [this] { model_->toggleSection(SetupModel::Section::peer); });
    connect(preferences_, &CollapsibleSection::headerPressed, model_,
            [this] { model_->toggleSection(SetupModel::Section::preferences); });
    connect(save_, &TextButton::clicked, this, &SetupView::save);
    connect(uninstall_, &TextButton::clicked, this, &SetupView::confirmUninstall);
    connect(peerContent_, &PeerSection::removeRequested, this, &SetupView::confirmRemovePeer);
}

// Selection and peer changes affect both the summaries and whether Save may run, so each of them
// is connected to both functions.
void SetupView::followModel()
{
    connect(model_, &SetupModel::expandedSectionChanged, this, &SetupView::showSections);
    connect(model_, &SetupModel::managedDevicesChanged, this,
            [this] { back_->setVisible(model_->hasManagedDevices()); });
    connect(model_, &SetupModel::selectionChanged, this, &SetupView::showSummaries);
    connect(model_, &SetupModel::peerChanged, this, &SetupView::showSummaries);
    // Of the preferences, the subtitles mention only auto-switch, so changes to other keys need no
    // update here.
    connect(model_, &SetupModel::preferenceChanged, this, [this](const QString &key) {
        if (key == PreferenceKeys::autoConnect)
            showSummaries();
    });
    connect(model_, &SetupModel::selectionChanged, this, &SetupView::showSaveState);
    connect(model_, &SetupModel::peerChanged, this, &SetupView::showSaveState);

    // After the sections' own handlers, which build their rows.
    connect(model_, &SetupModel::pairedDevicesChanged, this, [this] { orderTabsByLayout(page_); });
    // Qt calls slots in the order they were connected, and the sections were built before this
    // function ran. Connecting earlier would order the tabs while the old rows are still in place.
    connect(model_, &SetupModel::peerChanged, this, [this] { orderTabsByLayout(page_); });
}

void SetupView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs at each showing, not just the first, and replaces an unsaved selection with the stored
    // one.
    model_->appear();
}

void SetupView::showSections()
{
    // When no section is open this is empty and equals none of the three values, so all of them
    // close.
    const std::optional<SetupModel::Section> open = model_->expandedSection();
    devices_->setOpen(open == SetupModel::Section::devices);
    peer_->setOpen(open == SetupModel::Section::peer);
    preferences_->setOpen(open == SetupModel::Section::preferences);
}

void SetupView::showSummaries()
{
    // All three subtitles are set together, whichever source changed. With two devices selected,
    // no saved peer and one found, they start with "2 devices selected" and "1 Mac found".
    devices_->setSubtitle(selectionSummary(model_->selectedCount()));
    peer_->setSubtitle(peerSummary(model_->savedPeer(), model_->isPeerReachable(), model_->discoverablePeers().size()));
    preferences_->setSubtitle(preferencesSummary(model_->autoConnect()));
}

void SetupView::showSaveState()
{
    save_->setEnabled(model_->canSave());
    const QString message = model_->validationMessage();
    validation_->setText(message);
    // An empty label is hidden so that it takes no room in the layout.
    validation_->setVisible(!message.isEmpty());
}

void SetupView::save()
{
    // A refused save leaves the page open. The signal comes last because its receiver may dispose
    // of the page.
    if (model_->saveSetup())
        Q_EMIT finished();
}

void SetupView::confirmRemovePeer()
{
    // The peer section merely asks for removal; the model is changed here, once the question is
    // confirmed.
    confirmation_->ask(QStringLiteral("Remove Peer Mac?"),
                       QStringLiteral("You will need to add a peer Mac before saving this setup."),
                       QStringLiteral("Remove"), [this] { model_->removePeer(); });
}

void SetupView::confirmUninstall()
{
    // Confirming only emits a signal. Nothing is removed by this page itself.
    confirmation_->ask(QStringLiteral("Uninstall Pellow?"),
                       QStringLiteral("This removes the app, launch at login, saved devices, peer settings, and "
                                      "permissions."),
                       QStringLiteral("Uninstall"), [this] { Q_EMIT uninstallConfirmed(); });
}

} // namespace pellow::ui
