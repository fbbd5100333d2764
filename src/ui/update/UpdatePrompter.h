#pragma once

#include <QIcon>
#include <QObject>

#include <memory>

namespace pellow {
class AppUpdater;
class UrlOpener;
struct UpdateState;
} // namespace pellow

namespace pellow::ui {

class UpdateDialog;

// Shows the update window for the user's own checks from start to end, and
// for a scheduled check only when it finds a newer release. Closing the
// window stops what runs or puts the updater back to idle.
class UpdatePrompter final : public QObject {
public:
    UpdatePrompter(AppUpdater &updater, UrlOpener &opener, const QIcon &icon, QObject *parent = nullptr);
    ~UpdatePrompter() override;

    UpdateDialog &dialog() { return *dialog_; }

private:
    void onState(const UpdateState &state);
    void onClosed();

    AppUpdater &updater_;
    std::unique_ptr<UpdateDialog> dialog_;
};

} // namespace pellow::ui
