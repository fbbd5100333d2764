/*
 * Takes one offered release through check and download, and verifies that the package is kept and
 * opened only if its length and signature both fit the feed. The package bytes are the same in
 * each row; a row varies the length the feed claims, the signing key, the signed version, the HTTP
 * status or the opener. The feed and the package must be served before the check, because the
 * download starts from the release that the check leaves in the updater's state.
 */
#include "UpdaterFixture.h"
#include "support/CaseName.h"

#include <QFile>

using namespace pellow;
using namespace pellow::test;

namespace {

struct DownloadCase {
    const char *name;
    // What the feed says the length is, against the real one.
    qint64 lengthDelta;
    bool signedByAnotherKey;
    // The version the release was signed as; the feed offers it as 1.10.0.
    const char *signedAs;
    int status;
    bool openerWorks;
    UpdatePhase phase;
    const char *detail;
};

class AppUpdaterDownloads : public UpdaterFixture, public testing::WithParamInterface<DownloadCase> {};

} // namespace

TEST_P(AppUpdaterDownloads, areKeptAndOpenedOnlyWhenTheyVerify)
{
    const DownloadCase &c = GetParam();
    const TestSigningKey otherKey;
    const QString signedAs = QString::fromUtf8(c.signedAs);
    // Keeps the first two parts, so 1.10.0 gives 1.10 and 1.2.0 gives 1.2.
    const QString shown = signedAs.section(QLatin1Char('.'), 0, 1);
    // The signature covers the version and short version along with the bytes, so a genuine old
    // package cannot be passed off under a newer number.
    const QByteArray signature =
        (c.signedByAnotherKey ? otherKey : key).sign(releaseStatement(signedAs, shown, release));
    // Built by hand because serveFeed() would put in the true length and a matching signature.
    server.serve(feedPath, {200, feed("releases.xml", release.size() + c.lengthDelta, signature)});
    server.serve(newestPath, {c.status, release});
    opener.works = c.openerWorks;
    makeUpdater(QStringLiteral("1.9"));
    updater->checkForUpdates();
    ASSERT_TRUE(settle());
    // Rows with a wrong length or signature are offered too: neither can be compared with the
    // package until it has been downloaded.
    ASSERT_EQ(updater->state().phase, UpdatePhase::updateAvailable);

    updater->download(updater->state().release);
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_EQ(updater->state().phase, UpdatePhase::downloading);
    ASSERT_TRUE(settle());

    const UpdateState &end = updater->state();
    EXPECT_EQ(end.phase, c.phase);
    EXPECT_TRUE(end.detail.contains(QString::fromUtf8(c.detail))) << end.detail.toStdString();
    EXPECT_EQ(end.release.version, "1.10.0");
    if (c.phase == UpdatePhase::downloaded) {
        EXPECT_EQ(downloadedFiles(), QStringList{QStringLiteral("pellow_1.10.0_amd64.deb")});
        QFile file(end.filePath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), release);
        // The opener is asked even in the row where it fails; the file then stays in place and
        // only the detail text differs.
        EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(end.filePath)});
    } else {
        // The listing includes hidden files, so a partial download left under a dotted name would
        // show up here.
        EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(u' ').toStdString();
        EXPECT_TRUE(opener.opened.isEmpty());
        EXPECT_EQ(logs.messages(QStringLiteral("AppUpdater"), log::Level::Error).size(), 1);
    }
}

// The package is 1856 bytes long. A delta of 1 makes the feed claim 1857, so the download ends one
// byte short; a delta of -1 makes it claim 1855, so the download runs over.
INSTANTIATE_TEST_SUITE_P(Releases, AppUpdaterDownloads,
                         testing::Values(DownloadCase{"verified", 0, false, "1.10.0", 200, true,
                                                      UpdatePhase::downloaded, ""},
                                         DownloadCase{"verifiedButNothingOpensIt", 0, false, "1.10.0", 200, false,
                                                      UpdatePhase::downloaded, "No application opened it."},
                                         DownloadCase{"badSignature", 0, true, "1.10.0", 200, true,
                                                      UpdatePhase::downloadRejected, "signature does not match"},
                                         // A release signed as 1.2.0, offered by an altered feed as the newer 1.10.0.
                                         DownloadCase{"olderSignedReleaseOfferedAsNewer", 0, false, "1.2.0", 200, true,
                                                      UpdatePhase::downloadRejected,
                                                      "signature does not match Pellow's release key for version 1.10"},
                                         DownloadCase{"shorterThanTheFeedSays", 1, false, "1.10.0", 200, true,
                                                      UpdatePhase::downloadRejected, "bytes long"},
                                         DownloadCase{"longerThanTheFeedSays", -1, false, "1.10.0", 200, true,
                                                      UpdatePhase::downloadRejected, "longer than"},
                                         DownloadCase{"missingOnTheServer", 0, false, "1.10.0", 404, true,
                                                      UpdatePhase::downloadFailed, "Not Found"}),
                         pellow::test::CaseName());
