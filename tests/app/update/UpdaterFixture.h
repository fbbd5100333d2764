#pragma once

#include "app/update/AppUpdater.h"
#include "app/update/ReleaseVerification.h"
#include "core/Preferences.h"
#include "core/VirtualClock.h"
#include "platform/linux/http/QtHttpFetch.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/RecordingUrlOpener.h"
#include "support/TestSigningKey.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pellow::test {

// A real updater on the real HTTP adapter, against a feed on loopback signed
// with a key made for the test. Time runs on the virtual clock.
class UpdaterFixture : public testing::Test {
protected:
    static inline const QString feedPath = QStringLiteral("/appcast.xml");
    static inline const QString newestPath = QStringLiteral("/pellow_1.10.0_amd64.deb");

    UpdaterFixture();

    // A fixture from appcast/ with the server's address, the length and the signature filled in.
    QByteArray feed(const char *fixture, qint64 length, const QByteArray &signature) const;
    void serveFeed(const char *fixture = "releases.xml");
    // The signature of the release file as the given version (by default the newest in the feed).
    QByteArray signedRelease(const QString &version = QStringLiteral("1.10.0"),
                             const QString &shortVersion = QStringLiteral("1.10")) const;
    // Builds the updater; scheduledChecks sets the preference first.
    void makeUpdater(const QString &currentVersion, std::optional<bool> scheduledChecks = false,
                     std::optional<QUrl> feedUrl = std::nullopt);
    // Runs the event loop and the clock until no check or download runs.
    bool settle();
    bool pumpUntil(const std::function<bool()> &done);
    QStringList downloadedFiles() const;

    QByteArray release;
    TestSigningKey key;
    LoopbackHttpServer server;
    VirtualClock clock;
    QTemporaryDir dir;
    Preferences preferences;
    QtHttpFetch fetch{clock, QStringLiteral("Pellow-test")};
    RecordingUrlOpener opener;
    LogCapture logs;
    std::unique_ptr<AppUpdater> updater;
    QList<UpdateState> states;
    QList<bool> canCheckChanges;
};

} // namespace pellow::test
