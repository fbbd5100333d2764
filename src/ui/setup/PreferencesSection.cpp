/*
 * Builds the rows of switches and menus and ties each control to the model in both directions. An
 * operated control calls a setter of the model; the model answers with preferenceChanged and a
 * key, and showPreference() reads the value back and sets the control. The constructor sends the
 * same keys through showPreference() once, so the first display and later updates share one path.
 * Launch at login stands outside this scheme, with its own signal and slot. The page's fallbacks
 * for absent values come from the model's getters, so none are repeated here.
 */
#include "ui/setup/PreferencesSection.h"

#include "core/Preferences.h"
#include "ui/setup/SetupModel.h"
#include "ui/style/Tint.h"
#include "ui/style/Typography.h"
#include "ui/widgets/PopUpMenu.h"
#include "ui/widgets/TintLabel.h"
#include "ui/widgets/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace pellow::ui {

namespace {

constexpr int kRowHeight = 26;

// The text is only for display; the number of hours travels as the menu item's data and is what
// the model receives.
struct HoursChoice {
    const char *text;
    double hours;
};
// Minutes are given as fractions of an hour, so "5 min" is 5 / 60, about 0.083. kWhenLocked is
// negative and marks a mode, not a length of time.
constexpr HoursChoice kHoursChoices[] = {
    {"1 min", 1.0 / 60},
    {"5 min", 5.0 / 60},
    {"1 hour", 1.0},
    {"8 hours", 8.0},
    {"When locked", SetupModel::kWhenLocked},
};

// These are the values passed to setTransportMode() and compared with transportMode(). The visible
// menu texts can change without touching them.
const QString kBonjour = QStringLiteral("bonjour");
const QString kBluetooth = QStringLiteral("bluetooth");

// A title, an optional detail under it, and the control at the right.
QWidget *row(const QString &title, const QString &detail, QWidget *control)
{
    auto *titleLabel = new QLabel(title);
    setTextStyle(titleLabel, TextStyle::subheadline);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(titleLabel);
    // Without a detail no second label is made, so the title alone fills the text column.
    if (!detail.isEmpty()) {
        auto *detailLabel = new TintLabel(Tint::secondary, TextStyle::caption);
        detailLabel->setText(detail);
        texts->addWidget(detailLabel);
    }
    auto *widget = new QWidget;
    widget->setMinimumHeight(kRowHeight);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(8, 3, 6, 3);
    layout->setSpacing(8);
    layout->addLayout(texts, 1);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return widget;
}

} // namespace

PreferencesSection::PreferencesSection(SetupModel &model, QWidget *parent)
    : QWidget(parent), model_(model), launchAtLogin_(new ToggleSwitch(QStringLiteral("Launch at login"))),
      autoRelease_(new ToggleSwitch(QStringLiteral("Auto release"))),
      autoReleaseHours_(new PopUpMenu(QStringLiteral("Auto release timing"))),
      autoSwitch_(new ToggleSwitch(QStringLiteral("Auto-switch"))),
      globalHotkey_(new ToggleSwitch(QStringLiteral("Global hotkey"))),
      connection_(new PopUpMenu(QStringLiteral("Connection")))
{
    for (const HoursChoice &choice : kHoursChoices)
        autoReleaseHours_->addItem(QString::fromUtf8(choice.text), choice.hours);
    connection_->addItem(QStringLiteral("Bonjour"), kBonjour);
    connection_->addItem(QStringLiteral("Bluetooth"), kBluetooth);

    // The timing menu stands alone under its switch, at the right.
    autoReleaseHoursRow_ = new QWidget;
    // This row is a widget of its own, not a bare layout, so that showPreference() can hide it as
    // a whole. It has to exist before the first showPreference() call below.
    autoReleaseHoursRow_->setMinimumHeight(kRowHeight);
    auto *hours = new QHBoxLayout(autoReleaseHoursRow_);
    hours->setContentsMargins(8, 0, 6, 3);
    hours->addStretch(1);
    hours->addWidget(autoReleaseHours_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(row(QStringLiteral("Launch at login"), {}, launchAtLogin_));
    layout->addWidget(row(QStringLiteral("Auto release"), {}, autoRelease_));
    layout->addWidget(autoReleaseHoursRow_);
    layout->addWidget(row(QStringLiteral("Auto-switch"), {}, autoSwitch_));
    layout->addWidget(row(QStringLiteral("Global hotkey"), QStringLiteral("Control Option D"), globalHotkey_));
    layout->addWidget(row(QStringLiteral("Connection"), {}, connection_));

    // The switch asks the login item; it shows what the login item says afterwards.
    connect(launchAtLogin_, &ToggleSwitch::clicked, &model_, &SetupModel::toggleLaunchAtLogin);
    // A refused or failed change may leave the login item as it was, so the switch is set from the
    // model and not from the click.
    connect(&model_, &SetupModel::launchAtLoginChanged, this,
            [this] { launchAtLogin_->setChecked(model_.isLaunchAtLogin()); });
    // The new state in the signal's argument goes straight to the setter.
    connect(autoRelease_, &ToggleSwitch::clicked, &model_, &SetupModel::setAutoRelease);
    connect(autoSwitch_, &ToggleSwitch::clicked, &model_, &SetupModel::setAutoConnect);
    connect(globalHotkey_, &ToggleSwitch::clicked, &model_, &SetupModel::setGlobalHotkeyEnabled);
    // The menu reports an index, which is turned into hours through the item's data. For "1 hour"
    // the model gets 1.0.
    connect(autoReleaseHours_, &PopUpMenu::activated, this,
            [this](int index) { model_.setAutoReleaseHours(autoReleaseHours_->itemData(index).toDouble()); });
    connect(connection_, &PopUpMenu::activated, this,
            [this](int index) { model_.setTransportMode(connection_->itemData(index).toString()); });
    connect(&model_, &SetupModel::preferenceChanged, this, &PreferencesSection::showPreference);

    launchAtLogin_->setChecked(model_.isLaunchAtLogin());
    // Every key handled by showPreference() is listed here; a new preference needs an entry in
    // both places, or its control starts without the stored value.
    for (const QString &key :
         {PreferenceKeys::autoRelease, PreferenceKeys::autoReleaseHours, PreferenceKeys::autoConnect,
          PreferenceKeys::globalHotkeyEnabled, PreferenceKeys::transportMode})
        showPreference(key);
}

// The key only says what changed, and the value is read from the model. Keys without a branch are
// ignored, so preferences shown elsewhere do no harm.
void PreferencesSection::showPreference(const QString &key)
{
    if (key == PreferenceKeys::autoRelease) {
        autoRelease_->setChecked(model_.autoRelease());
        // The timing has no meaning while automatic release is off. Only the row is hidden; the
        // stored hours are not changed.
        autoReleaseHoursRow_->setVisible(model_.autoRelease());
    } else if (key == PreferenceKeys::autoReleaseHours) {
        const double hours = model_.autoReleaseHours();
        // Fractions such as 1 / 60 have no exact binary form, so equality is tested with a
        // tolerance. A stored 0.0166666667 differs by about 3e-11 and still matches "1 min", while
        // the choices lie much further apart than 1e-9.
        autoReleaseHours_->showValue([hours](const QVariant &v) { return std::abs(v.toDouble() - hours) < 1e-9; });
    } else if (key == PreferenceKeys::autoConnect) {
        autoSwitch_->setChecked(model_.autoConnect());
    } else if (key == PreferenceKeys::globalHotkeyEnabled) {
        globalHotkey_->setChecked(model_.globalHotkeyEnabled());
    } else if (key == PreferenceKeys::transportMode) {
        const QString mode = model_.transportMode();
        connection_->showValue([&mode](const QVariant &v) { return v.toString() == mode; });
    }
}

} // namespace pellow::ui
