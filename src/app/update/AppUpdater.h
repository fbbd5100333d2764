#pragma once

#include "app/update/UpdateState.h"
#include "core/Clock.h"
#include "platform/HttpFetch.h"

#include <QObject>
#include <QUrl>

#include <memory>

namespace pellow {

class Preferences;
class UrlOpener;

// Pellow's own update checker: reads the appcast feed, offers a newer
// release, downloads it and verifies it before the desktop opens it. All on
// the main thread.
class AppUpdater final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    struct Settings {
        QUrl feedUrl;           // empty: no checks of our own
        QByteArray publicKey;   // the releases' raw Ed25519 public key
        QString currentVersion; // compared with the feed's versions
        QString downloadFolder; // where a verified release is saved
    };

    // The preference that turns the scheduled checks on and off (on when absent).
    static inline const QString automaticChecksKey = QStringLiteral("automaticallyChecksForUpdates");
    static constexpr Clock::Seconds checkInterval{24 * 60 * 60};
    static constexpr Clock::Seconds feedIdleTimeout{30};
    static constexpr Clock::Seconds feedTotalTimeout{60};
    static constexpr Clock::Seconds downloadIdleTimeout{60};
    // Time enough for the largest release over a slow line.
    static constexpr Clock::Seconds downloadTotalTimeout{30 * 60};
    static constexpr qint64 maxFeedBytes = 4 * 1024 * 1024;

    // With a feed and the preference on, checks once on the clock's next
    // step and then every checkInterval.
    AppUpdater(Clock &clock, Preferences &preferences, HttpFetch &http, UrlOpener &opener, Settings settings,
               QObject *parent = nullptr);
    ~AppUpdater() override;

    // False while a check or a download runs.
    bool canCheckForUpdates() const { return transfer_ == nullptr; }
    bool hasFeed() const { return !settings_.feedUrl.isEmpty(); }
    QString currentVersion() const { return settings_.currentVersion; }
    const UpdateState &state() const { return state_; }

    // The user's check; without a feed it says that the package manager updates Pellow.
    void checkForUpdates();
    // Downloads the offered release, verifies it and has the desktop open it.
    void download(const AppcastItem &release);
    // Stops a running check or download; the state goes back to idle.
    void cancel();
    // The user closed what the state showed.
    void dismiss();

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void stateChanged(const pellow::UpdateState &state);

private:
    void applySchedule();
    void startCheck(bool userInitiated);
    void onFeed(const HttpResponse &response);
    void onDownload(const AppcastItem &release, const HttpResponse &response);
    void keepVerifiedRelease(const AppcastItem &release, const QByteArray &bytes);
    void start(std::unique_ptr<HttpTransfer> transfer, UpdateState state);
    void finish(UpdateState state);
    void publish(UpdateState state);

    Clock &clock_;
    Preferences &preferences_;
    HttpFetch &http_;
    UrlOpener &opener_;
    Settings settings_;
    UpdateState state_;
    std::unique_ptr<HttpTransfer> transfer_;
    ScheduledTask firstCheck_;
    ScheduledTask dailyCheck_;
};

} // namespace pellow
