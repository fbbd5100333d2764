/*
 * Mirrors the updater's state in a dialog that is built on first need and then reused. The
 * dialog's download requests go straight to the updater, and closing it dismisses or cancels.
 */
#include "ui/update/UpdatePrompter.h"

#include "app/update/AppUpdater.h"
#include "ui/update/UpdateDialog.h"

namespace pellow::ui {

UpdatePrompter::UpdatePrompter(AppUpdater &updater, UrlOpener &opener, const QIcon &icon, QObject *parent)
    : QObject(parent), updater_(updater), opener_(opener), icon_(icon)
{
    connect(&updater_, &AppUpdater::stateChanged, this, &UpdatePrompter::onState);
}

UpdatePrompter::~UpdatePrompter() = default;

UpdateDialog &UpdatePrompter::madeDialog()
{
    if (!dialog_) {
        dialog_ = std::make_unique<UpdateDialog>(opener_, icon_, updater_.currentVersion());
        // The signal connected next reports only later changes, so the present value is set by
        // hand.
        dialog_->setCanDownload(updater_.canCheckForUpdates());
        connect(&updater_, &AppUpdater::canCheckForUpdatesChanged, dialog_.get(), &UpdateDialog::setCanDownload);
        connect(dialog_.get(), &UpdateDialog::downloadRequested, &updater_, &AppUpdater::download);
        connect(dialog_.get(), &QDialog::finished, this, &UpdatePrompter::onClosed);
    }
    return *dialog_;
}

void UpdatePrompter::onState(const UpdateState &state)
{
    if (state.phase == UpdatePhase::idle) {
        // hide() does not emit finished, so going idle does not lead back into onClosed().
        if (dialog_)
            dialog_->hide();
        return;
    }
    // A scheduled check speaks up only when it has something to offer.
    if (state.userInitiated || state.phase == UpdatePhase::updateAvailable)
        madeDialog().showState(state);
}

void UpdatePrompter::onClosed()
{
    // When no new check may start, one is taken to be running, or a download.
    if (updater_.canCheckForUpdates())
        updater_.dismiss();
    else
        updater_.cancel();
}

} // namespace pellow::ui
