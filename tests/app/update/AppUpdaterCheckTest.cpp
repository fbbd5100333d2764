/*
 * Sends an updater through feed checks against a local test server and compares what it signalled,
 * requested and logged. A test first sets what the server answers, then calls makeUpdater, which
 * also connects the recorders behind states and canCheckChanges, and then triggers a check.
 * Network traffic moves when settle or pumpUntil runs the event loop, while timeouts and the daily
 * schedule move when a test advances the clock by hand. That is why hours of waiting pass
 * instantly and the limits can be hit exactly.
 */
#include "UpdaterFixture.h"
#include "support/CaseName.h"

using namespace pellow;
using namespace pellow::test;
using namespace std::chrono_literals;

namespace {

const QString kUpdater = QStringLiteral("AppUpdater");

struct CheckCase {
    const char *name;
    const char *currentVersion;
    // The feed fixture to serve, or nothing at all.
    const char *fixture;
    bool serverDown;
    UpdatePhase phase;
    const char *detailPart;
};

class AppUpdaterChecks : public UpdaterFixture, public testing::WithParamInterface<CheckCase> {};

} // namespace

TEST_P(AppUpdaterChecks, endInOneOutcome)
{
    const CheckCase &c = GetParam();
    // Without a fixture the server has nothing under the feed path, which is how the "missing" row
    // gets its "Not Found".
    if (c.fixture)
        serveFeed(c.fixture);
    // A set value replaces the test server's address with a port where nobody listens; nullopt
    // makes makeUpdater fall back to the test server.
    const std::optional<QUrl> feedUrl =
        c.serverDown ? std::optional(QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(closedLoopbackPort())))
                     : std::nullopt;
    makeUpdater(QString::fromUtf8(c.currentVersion), false, feedUrl);

    updater->checkForUpdates();
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_EQ(updater->state().phase, UpdatePhase::checking);
    // A second request while the first is running must be ignored. If it started another check,
    // the recorded lists below would grow beyond one start and one end.
    updater->checkForUpdates();
    ASSERT_TRUE(settle());

    EXPECT_EQ(canCheckChanges, (QList<bool>{false, true}));
    // One state for checking and one for the outcome. This is an ASSERT because last() needs a
    // non-empty list.
    ASSERT_EQ(states.size(), 2);
    const UpdateState &end = states.last();
    EXPECT_EQ(end.phase, c.phase);
    EXPECT_TRUE(end.userInitiated);
    EXPECT_TRUE(end.detail.contains(QString::fromUtf8(c.detailPart))) << end.detail.toStdString();
    // At most one, not exactly one: in the "serverDown" row the request never reaches this server,
    // so the count stays 0.
    EXPECT_LE(server.requests.size(), 1);
    if (c.phase == UpdatePhase::checkFailed) {
        EXPECT_TRUE(logs.contains(kUpdater, log::Level::Error, QStringLiteral("Update check failed: ") + end.detail));
    }
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(downloadedFiles().isEmpty());
}

// Versions compare part by part as numbers: 1.9 is older than 1.10.0 although it sorts after it as
// text, and 1.10 equals 1.10.0 because a missing part counts as zero.
INSTANTIATE_TEST_SUITE_P(
    Feeds, AppUpdaterChecks,
    testing::Values(CheckCase{"newer", "1.9", "releases.xml", false, UpdatePhase::updateAvailable, ""},
                    CheckCase{"same", "1.10.0", "releases.xml", false, UpdatePhase::upToDate, ""},
                    CheckCase{"sameWrittenShorter", "1.10", "releases.xml", false, UpdatePhase::upToDate, ""},
                    CheckCase{"older", "2.0", "releases.xml", false, UpdatePhase::upToDate, ""},
                    CheckCase{"malformed", "1.0", "malformed.xml", false, UpdatePhase::checkFailed, "not valid XML"},
                    CheckCase{"missing", "1.0", nullptr, false, UpdatePhase::checkFailed, "Not Found"},
                    CheckCase{"serverDown", "1.0", nullptr, true, UpdatePhase::checkFailed, "refused"}),
    pellow::test::CaseName());

TEST_F(UpdaterFixture, theOfferIsTheNewestReleaseForThisSystem)
{
    serveFeed();
    makeUpdater(QStringLiteral("1.9"));
    updater->checkForUpdates();
    ASSERT_TRUE(settle());
    const AppcastItem &offer = updater->state().release;
    EXPECT_EQ(offer.version, "1.10.0");
    // The short version is the one shown to people, so the log line below says 1.10 while
    // comparisons use 1.10.0.
    EXPECT_EQ(offer.shortVersion, "1.10");
    EXPECT_EQ(offer.url, server.url(newestPath));
    EXPECT_EQ(offer.length, release.size());
    EXPECT_TRUE(offer.releaseNotes.contains(QStringLiteral("Faster switching"))) << offer.releaseNotes.toStdString();
    EXPECT_TRUE(logs.contains(kUpdater, log::Level::Info, QStringLiteral("Update available: 1.10")));
}

TEST_F(UpdaterFixture, slowServerTimesOutOnTheClock)
{
    server.serve(feedPath, {200, {}, true});
    makeUpdater(QStringLiteral("1.0"));
    updater->checkForUpdates();
    // The request has to arrive before the clock moves, or the server would have no open request
    // to see abandoned at the end.
    ASSERT_TRUE(pumpUntil([this] { return server.requests.size() == 1; }));
    clock.advance(AppUpdater::feedIdleTimeout - 0.1s);
    EXPECT_FALSE(updater->canCheckForUpdates());
    // Together with the step above this reaches the limit exactly. The timeout takes effect inside
    // advance(), so the state can be checked without running the event loop.
    clock.advance(0.1s);
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_EQ(updater->state().phase, UpdatePhase::checkFailed);
    EXPECT_EQ(updater->state().detail, "The update server did not answer in time.");
    EXPECT_TRUE(pumpUntil([this] { return server.abandonedSilentRequests == 1; }));
}

TEST_F(UpdaterFixture, slowServerCancelledByTheUser)
{
    server.serve(feedPath, {200, {}, true});
    makeUpdater(QStringLiteral("1.0"));
    updater->checkForUpdates();
    ASSERT_TRUE(pumpUntil([this] { return server.requests.size() == 1; }));
    updater->cancel();
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_EQ(updater->state(), UpdateState{});
    EXPECT_TRUE(pumpUntil([this] { return server.abandonedSilentRequests == 1; }));
    // An idle timer that survived the cancel would fire within this span and add a third state.
    clock.advance(AppUpdater::feedIdleTimeout * 2);
    EXPECT_EQ(states.size(), 2) << "nothing after the cancel";
    EXPECT_EQ(canCheckChanges, (QList<bool>{false, true}));
}

TEST_F(UpdaterFixture, checksAtStartThenDailyWhileThePreferenceIsOn)
{
    serveFeed();
    // Nullopt leaves the preference unwritten, so this also shows that automatic checks are on by
    // default.
    makeUpdater(QStringLiteral("1.10"), std::nullopt);
    EXPECT_TRUE(server.requests.isEmpty()) << "nothing runs inside the constructor";
    // Wait for the request before calling settle(): until the scheduled check begins the updater
    // still counts as free, and settle() would return at once.
    ASSERT_TRUE(pumpUntil([this] { return server.requests.size() == 1; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(updater->state().phase, UpdatePhase::upToDate);
    EXPECT_FALSE(updater->state().userInitiated);

    clock.advance(AppUpdater::checkInterval - 1s);
    EXPECT_EQ(server.requests.size(), 1);
    clock.advance(1s);
    ASSERT_TRUE(pumpUntil([this] { return server.requests.size() == 2; }));
    ASSERT_TRUE(settle());

    preferences.setValue(AppUpdater::automaticChecksKey, false);
    clock.advance(AppUpdater::checkInterval * 3);
    EXPECT_EQ(server.requests.size(), 2);

    preferences.setValue(AppUpdater::automaticChecksKey, true);
    ASSERT_TRUE(pumpUntil([this] { return server.requests.size() == 3; })) << "turned on: checks at once";
    ASSERT_TRUE(settle());
    clock.advance(AppUpdater::checkInterval);
    EXPECT_TRUE(pumpUntil([this] { return server.requests.size() == 4; }));
}

TEST_F(UpdaterFixture, withoutAFeedThePackageManagerUpdatesPellow)
{
    // An empty QUrl is still a value, so it is passed on as "no feed" and not replaced by the test
    // server's address.
    makeUpdater(QStringLiteral("1.0"), std::nullopt, QUrl());
    clock.advance(AppUpdater::checkInterval * 2);
    updater->checkForUpdates();
    EXPECT_EQ(updater->state().phase, UpdatePhase::packageManaged);
    EXPECT_TRUE(updater->state().userInitiated);
    EXPECT_TRUE(updater->canCheckForUpdates());
    // The answer comes without a checking phase, so the ability to check never changes.
    EXPECT_TRUE(canCheckChanges.isEmpty());
    updater->download(AppcastItem{QStringLiteral("9"), QStringLiteral("9"), {}, {}, server.url(newestPath), 1, {}});
    EXPECT_TRUE(canCheckChanges.isEmpty());
    EXPECT_TRUE(server.requests.isEmpty());
}
