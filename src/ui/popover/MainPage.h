#pragma once

#include "platform/GlobalHotkey.h"
#include "ui/popover/MainPageContent.h"

#include <QList>
#include <QWidget>

#include <optional>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace pellow {
class ElidedLabel;
class StatusDot;
} // namespace pellow

namespace pellow::ui {

class DeviceRowView;
class KeyBadge;
class StatusCard;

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
    QToolButton *makeSymbolButton(const QString &symbol, const QString &name);

    KeyBadge *hotkeyBadge_ = nullptr;
    StatusCard *statusCard_;
    QVBoxLayout *deviceList_;
    QList<DeviceRowView *> deviceRows_;
    QWidget *peerAndActions_;
    StatusDot *peerDot_;
    ElidedLabel *peerLine_;
    QPushButton *switchToMe_;
    QPushButton *quickConnect_;
    QPushButton *release_;
    QToolButton *about_ = nullptr;
    QToolButton *settings_ = nullptr;
    QPushButton *quit_ = nullptr;
};

} // namespace pellow::ui
