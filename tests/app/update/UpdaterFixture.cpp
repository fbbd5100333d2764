/*
 * Provides the shared setup for the updater tests: a served feed, a signed release, an updater
 * wired to recorders, and ways to wait for it. makeUpdater must come before settle, because no
 * updater exists until then. Waiting drives both the real event loop and the test clock, since the
 * updater depends on both.
 */
#include "UpdaterFixture.h"

#include "support/EventLoopWait.h"

#include <QDir>
#include <QFile>

namespace pellow::test {

UpdaterFixture::UpdaterFixture()
    : release(QByteArray("Pellow 1.10 release package. ").repeated(64)),
      preferences(dir.filePath(QStringLiteral("prefs.json")))
{
}

QByteArray UpdaterFixture::feed(const char *fixture, qint64 length, const QByteArray &signature) const
{
    QFile file(qEnvironmentVariable("PELLOW_FIXTURES") + QStringLiteral("/appcast/") + QString::fromUtf8(fixture));
    // EXPECT, because ASSERT cannot be used in a function that returns a value; a missing fixture
    // fails the test but still yields an empty feed.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fixture;
    QByteArray xml = file.readAll();
    xml.replace("@BASE@", server.url(QString()).toEncoded());
    xml.replace("@LENGTH@", QByteArray::number(length));
    xml.replace("@SIGNATURE@", signature.toBase64());
    return xml;
}

void UpdaterFixture::serveFeed(const char *fixture)
{
    server.serve(feedPath, {200, feed(fixture, release.size(), signedRelease())});
}

QByteArray UpdaterFixture::signedRelease(const QString &version, const QString &shortVersion) const
{
    return key.sign(releaseStatement(version, shortVersion, release));
}

void UpdaterFixture::makeUpdater(const QString &currentVersion, std::optional<bool> scheduledChecks,
                                 std::optional<QUrl> feedUrl)
{
    // Written before the updater is built, as it may schedule a check right away. Nullopt leaves
    // the stored preference as it is.
    if (scheduledChecks)
        preferences.setValue(AppUpdater::automaticChecksKey, *scheduledChecks);
    AppUpdater::Settings settings{feedUrl.value_or(server.url(feedPath)), key.publicKey(), currentVersion,
                                  dir.filePath(QStringLiteral("Downloads"))};
    updater = std::make_unique<AppUpdater>(clock, preferences, fetch, opener, settings);
    QObject::connect(updater.get(), &AppUpdater::stateChanged,
                     [this](const UpdateState &state) { states.append(state); });
    QObject::connect(updater.get(), &AppUpdater::canCheckForUpdatesChanged,
                     [this](bool canCheck) { canCheckChanges.append(canCheck); });
}

bool UpdaterFixture::pumpUntil(const std::function<bool()> &done)
{
    return waitFor([&] {
        // Work due on the test clock does not run by itself, so each round of the wait has to
        // trigger it.
        clock.runPending();
        return done();
    });
}

bool UpdaterFixture::settle()
{
    // Returns at once if no check or download is running.
    return pumpUntil([this] { return updater->canCheckForUpdates(); });
}

QStringList UpdaterFixture::downloadedFiles() const
{
    return QDir(dir.filePath(QStringLiteral("Downloads"))).entryList(QDir::Files | QDir::Hidden);
}

} // namespace pellow::test
