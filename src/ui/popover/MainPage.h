#pragma once

#include "platform/GlobalHotkey.h"
#include "ui/popover/MainPageContent.h"

#include <QList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace pellow::ui {

class DeviceRowView;
class ElidedLabel;
class KeyBadge;
class StatusCard;
class StatusDot;
class SymbolButton;
class TextButton;

// The popover's main page: header, status card, devices, peer line, actions
// and footer. It shows what it is given and tells which control was used;
// it holds no state of its own.
class MainPage final : public QWidget {
    Q_OBJECT
public:
    explicit MainPage(const QString &versionText, QWidget *parent = nullptr);

    void present(const MainPageContent &content);
    // The hotkey badge: why the key is not held, or nothing while it works.
    void presentHotkeyFailure(std::optional<HotkeyStatus> failure);

Q_SIGNALS:
    void aboutClicked();
    void settingsClicked();
    void cancelClicked();
    void switchToMeClicked();
    void quickConnectClicked();
    void releaseClicked();
    void quitClicked();

private:
    QWidget *makeHeader();
    QWidget *makeFooter(const QString &versionText);

    KeyBadge *hotkeyBadge_ = nullptr;
    StatusCard *statusCard_;
    QVBoxLayout *deviceList_;
    QList<DeviceRowView *> deviceRows_;
    QWidget *peerAndActions_;
    StatusDot *peerDot_;
    ElidedLabel *peerLine_;
    TextButton *switchToMe_;
    TextButton *quickConnect_;
    TextButton *release_;
    SymbolButton *about_ = nullptr;
    SymbolButton *settings_ = nullptr;
    TextButton *quit_ = nullptr;
};

} // namespace pellow::ui
