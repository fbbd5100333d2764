/*
 * Runs one HTTP transfer at a time: start() stores it and publishes a busy phase, its completion
 * arrives in onFeed() or onDownload(), and finish() drops it and publishes the outcome. A non-null
 * transfer_ is the busy flag that keeps scheduled checks, user checks and downloads from
 * overlapping. A check ends at offering a release; downloading takes a separate call to
 * download(), and bytes are saved and opened only after releaseFileProblem() has found nothing
 * against them.
 */
#include "app/update/AppUpdater.h"

#include "app/update/DownloadFolder.h"
#include "app/update/ReleaseVerification.h"
#include "app/update/VersionOrder.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "platform/UrlOpener.h"

namespace pellow {

namespace {

// Leaves filePath empty; keepVerifiedRelease() fills it in for a saved download.
UpdateState ended(UpdatePhase phase, bool userInitiated, const AppcastItem &release = {}, const QString &detail = {})
{
    return UpdateState{phase, userInitiated, release, detail, {}};
}

QString feedProblem(const HttpResponse &response)
{
    switch (response.outcome) {
    case HttpResponse::Outcome::timedOut:
        return QStringLiteral("The update server did not answer in time.");
    case HttpResponse::Outcome::tooSlow:
        return QStringLiteral("The update server took too long to send the update feed.");
    case HttpResponse::Outcome::tooLarge:
        return QStringLiteral("The update feed is larger than Pellow reads.");
    case HttpResponse::Outcome::failed:
    // onFeed() does not call this for ok; the label keeps the switch complete.
    case HttpResponse::Outcome::ok:
        break;
    }
    return QStringLiteral("The update feed could not be loaded: %1").arg(response.error);
}

} // namespace

AppUpdater::AppUpdater(Clock &clock, Preferences &preferences, HttpFetch &http, UrlOpener &opener, Settings settings,
                       QObject *parent)
    : QObject(parent), clock_(clock), preferences_(preferences), http_(http), opener_(opener),
      settings_(std::move(settings))
{
    connect(&preferences_, &Preferences::changed, this, [this](const QString &key) {
        if (key == automaticChecksKey)
            applySchedule();
    });
    applySchedule();
}

AppUpdater::~AppUpdater()
{
    // The scheduled callbacks capture this, so none may fire once the object is gone.
    firstCheck_.cancel();
    dailyCheck_.cancel();
}

void AppUpdater::applySchedule()
{
    const bool wanted =
        hasFeed() && (!preferences_.contains(automaticChecksKey) || preferences_.boolValue(automaticChecksKey));
    // dailyCheck_ stands for the whole schedule. When it already matches what is wanted nothing
    // happens, so setting the preference to true twice neither repeats the first check nor
    // restarts the 24 hours.
    if (wanted == !dailyCheck_.isNull())
        return;
    if (!wanted) {
        cancelAndForget(firstCheck_);
        cancelAndForget(dailyCheck_);
        return;
    }
    // Going through the clock lets the constructor return before the first state is published.
    firstCheck_ = clock_.schedule(Clock::Seconds(0), [this] { startCheck(false); });
    dailyCheck_ = clock_.scheduleRepeating(checkInterval, [this] { startCheck(false); });
}

void AppUpdater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    // No transfer starts here, so canCheckForUpdates() stays true.
    if (!hasFeed()) {
        publish(ended(UpdatePhase::packageManaged, true));
        return;
    }
    startCheck(true);
}

void AppUpdater::startCheck(bool userInitiated)
{
    // Scheduled checks come here directly, so the test is needed again: one that falls due during
    // a download is dropped, not queued.
    if (!canCheckForUpdates())
        return;
    log::info(log::AppUpdater, "Checking for updates at %{public}s", settings_.feedUrl.toDisplayString());
    start(http_.get(settings_.feedUrl, feedIdleTimeout, feedTotalTimeout, maxFeedBytes,
                    [this](const HttpResponse &response) { onFeed(response); }),
          UpdateState{UpdatePhase::checking, userInitiated, {}, {}, {}});
}

void AppUpdater::onFeed(const HttpResponse &response)
{
    // The response does not tell who asked for the check; startCheck() left that in state_.
    const bool user = state_.userInitiated;
    const AppcastReading reading = response.outcome == HttpResponse::Outcome::ok
                                       ? readAppcast(response.body, settings_.feedUrl)
                                       : AppcastReading{{}, feedProblem(response)};
    if (!reading.error.isEmpty()) {
        log::error(log::AppUpdater, "Update check failed: %{public}s", reading.error);
        finish(ended(UpdatePhase::checkFailed, user, {}, reading.error));
        return;
    }
    // An empty error means that readAppcast() kept at least one item, so newestItem() has a value
    // to give.
    const AppcastItem newest = *newestItem(reading.items);
    // A feed whose newest version equals the running one, or is older, ends as upToDate, so no
    // downgrade is offered.
    if (compareVersions(newest.version, settings_.currentVersion) > 0) {
        log::info(log::AppUpdater, "Update available: %{public}s", newest.shortVersion);
        finish(ended(UpdatePhase::updateAvailable, user, newest));
    } else {
        log::info(log::AppUpdater, "Pellow %{public}s is up to date", settings_.currentVersion);
        finish(ended(UpdatePhase::upToDate, user));
    }
}

void AppUpdater::download(const AppcastItem &release)
{
    if (!hasFeed() || !canCheckForUpdates())
        return;
    log::info(log::AppUpdater, "Downloading update %{public}s from %{public}s", release.shortVersion,
              release.url.toDisplayString());
    // The length from the feed is the transfer's byte limit, so a longer answer ends as tooLarge.
    // The release is captured by value because the caller's reference may be gone when the
    // transfer completes.
    start(http_.get(release.url, downloadIdleTimeout, downloadTotalTimeout, release.length,
                    [this, release](const HttpResponse &response) { onDownload(release, response); }),
          UpdateState{UpdatePhase::downloading, true, release, {}, {}});
}

void AppUpdater::onDownload(const AppcastItem &release, const HttpResponse &response)
{
    // Set when the bytes contradict the feed or fail verification. Transfer trouble is
    // downloadFailed instead and returns inside the switch, so the code after it handles
    // rejections only.
    std::optional<QString> rejection;
    switch (response.outcome) {
    case HttpResponse::Outcome::ok:
        rejection = releaseFileProblem(response.body, release, settings_.publicKey);
        if (!rejection) {
            keepVerifiedRelease(release, response.body);
            return;
        }
        break;
    case HttpResponse::Outcome::tooLarge:
        rejection =
            QStringLiteral("The download is longer than the %1 bytes the update feed says.").arg(release.length);
        break;
    case HttpResponse::Outcome::timedOut:
    case HttpResponse::Outcome::tooSlow:
    case HttpResponse::Outcome::failed: {
        const QString problem = response.outcome == HttpResponse::Outcome::timedOut
                                    ? QStringLiteral("The update server stopped sending the download.")
                                : response.outcome == HttpResponse::Outcome::tooSlow
                                    ? QStringLiteral("The update server took too long to send the download.")
                                    : QStringLiteral("The download failed: %1").arg(response.error);
        log::error(log::AppUpdater, "Update download failed: %{public}s", problem);
        finish(ended(UpdatePhase::downloadFailed, true, release, problem));
        return;
    }
    }
    // The bytes were only ever in memory: dropping them deletes the download.
    log::error(log::AppUpdater, "Update download rejected: %{public}s", *rejection);
    finish(ended(UpdatePhase::downloadRejected, true, release, *rejection));
}

void AppUpdater::keepVerifiedRelease(const AppcastItem &release, const QByteArray &bytes)
{
    // A shortVersion of 2.1 asks for the name Pellow-2.1. Trouble with saving counts as
    // downloadFailed, not as a rejection, since the bytes have already passed verification.
    const SavedDownload saved = saveDownload(settings_.downloadFolder, release.url,
                                             QStringLiteral("Pellow-%1").arg(release.shortVersion), bytes);
    if (saved.path.isEmpty()) {
        log::error(log::AppUpdater, "Update download failed: %{public}s", saved.error);
        finish(ended(UpdatePhase::downloadFailed, true, release, saved.error));
        return;
    }
    log::info(log::AppUpdater, "Update downloaded to %{public}s", saved.path);
    UpdateState done = ended(UpdatePhase::downloaded, true, release);
    done.filePath = saved.path;
    // A file that nothing opens is still a finished download: the phase stays downloaded and
    // filePath says where it is.
    if (!opener_.open(QUrl::fromLocalFile(saved.path))) {
        log::error(log::AppUpdater, "No application opened %{public}s", saved.path);
        done.detail = QStringLiteral("No application opened it.");
    }
    // This has to come last: finish() destroys the transfer, and release and bytes may go with it.
    finish(done);
}

void AppUpdater::cancel()
{
    if (!transfer_)
        return;
    // Reset before the signal, so that a slot reading canCheckForUpdates() gets the value the
    // signal carries.
    transfer_.reset();
    Q_EMIT canCheckForUpdatesChanged(true);
    publish(UpdateState{});
}

void AppUpdater::dismiss()
{
    // A running transfer keeps its state on show; only cancel() ends it early.
    if (!transfer_ && state_.phase != UpdatePhase::idle)
        publish(UpdateState{});
}

void AppUpdater::start(std::unique_ptr<HttpTransfer> transfer, UpdateState state)
{
    // The transfer is stored first so that the property already reads false when the signal goes
    // out. Slots of that signal still see the previous state().
    transfer_ = std::move(transfer);
    Q_EMIT canCheckForUpdatesChanged(false);
    publish(std::move(state));
}

void AppUpdater::finish(UpdateState state)
{
    // Called from the transfer's own completion, which touches nothing after it.
    transfer_.reset();
    Q_EMIT canCheckForUpdatesChanged(true);
    publish(std::move(state));
}

void AppUpdater::publish(UpdateState state)
{
    // Stored before the signal, so state() and the signal's argument agree.
    state_ = std::move(state);
    Q_EMIT stateChanged(state_);
}

} // namespace pellow
