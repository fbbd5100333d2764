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
// window stops what runs or puts the updater back to idle. The window is
// made the first time it is needed: most sessions never show it.
class UpdatePrompter final : public QObject {
public:
    UpdatePrompter(AppUpdater &updater, UrlOpener &opener, const QIcon &icon, QObject *parent = nullptr);
    ~UpdatePrompter() override;

    // The window, once it has been needed.
    UpdateDialog *dialog() const { return dialog_.get(); }

private:
    void onState(const UpdateState &state);
    void onClosed();
    UpdateDialog &madeDialog();

    AppUpdater &updater_;
    UrlOpener &opener_;
    QIcon icon_;
    std::unique_ptr<UpdateDialog> dialog_;
};

} // namespace pellow::ui
