#pragma once

#include "platform/ComputerName.h"
#include "platform/DisplayWaker.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"

#include <QStringList>

namespace pellow::test {

// The platform services a computer in a test has: a settable name, a
// notification centre that records the titles it is asked to show, displays
// that wake silently and no login item.
struct FakeComputerName final : ComputerName {
    QString name;
    QString localizedName() const override { return name; }
    QString hostName() const override { return name.toLower(); }
};

struct RecordingNotificationCenter final : NotificationCenter {
    QStringList posted;
    void getAuthorizationStatus(std::function<void(AuthorizationStatus)> completion) override
    {
        completion(AuthorizationStatus::authorized);
    }
    void requestAuthorization(std::function<void(bool, Error)> completion) override { completion(true, {}); }
    void post(const QString &title, std::function<void(Error)> completion) override
    {
        posted.append(title);
        completion({});
    }
};

struct SilentDisplayWaker final : DisplayWaker {
    void wakeDisplay() override {}
};

struct NoLoginItem final : LoginItem {
    bool isEnabled() const override { return false; }
    std::optional<QString> registerItem() override { return {}; }
    std::optional<QString> unregisterItem() override { return {}; }
};

} // namespace pellow::test
