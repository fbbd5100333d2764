#pragma once

#include <QWidget>

namespace pellow::ui {

class PopUpMenu;
class SetupModel;
class ToggleSwitch;

// The content of "Preferences": launch at login, automatic release and its
// timing, auto-switch, the global hotkey and the connection, each showing the
// stored value and following its changes.
class PreferencesSection : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesSection(SetupModel &model, QWidget *parent = nullptr);

    ToggleSwitch *launchAtLogin() const { return launchAtLogin_; }
    ToggleSwitch *autoRelease() const { return autoRelease_; }
    PopUpMenu *autoReleaseHours() const { return autoReleaseHours_; }
    ToggleSwitch *autoSwitch() const { return autoSwitch_; }
    ToggleSwitch *globalHotkey() const { return globalHotkey_; }
    PopUpMenu *connection() const { return connection_; }

private:
    void showPreference(const QString &key);

    SetupModel &model_;
    ToggleSwitch *launchAtLogin_;
    ToggleSwitch *autoRelease_;
    QWidget *autoReleaseHoursRow_;
    PopUpMenu *autoReleaseHours_;
    ToggleSwitch *autoSwitch_;
    ToggleSwitch *globalHotkey_;
    PopUpMenu *connection_;
};

} // namespace pellow::ui
