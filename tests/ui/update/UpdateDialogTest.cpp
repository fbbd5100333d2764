/*
 * Checks the update window at two levels. The first test hands one dialog a ready-made state for
 * each phase and compares its texts and controls with a table. The others put a prompter on a real
 * updater, start a check, answer its request through `http` and look at what the window shows
 * after each step. The window, the updater's phase and the list of requests have to agree along
 * the way. Each of these tests calls makePrompter() first, since dialog() and windowShown()
 * dereference the prompter it creates.
 */
#include "ui/update/UpdateDialog.h"
#include "ui/UiTestSupport.h"
#include "ui/update/UpdatePrompter.h"
#include "ui/widgets/TextButton.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>

#include <stdexcept>

using namespace pellow;
using namespace pellow::test;
using namespace pellow::ui;

namespace {

// The two version strings differ on purpose for the table below: headlines must show 0.2, while
// the package's file name carries 0.2.0.
AppcastItem offer()
{
    return AppcastItem{QStringLiteral("0.2.0"),
                       QStringLiteral("0.2"),
                       {},
                       QStringLiteral("<p>Faster.</p>"),
                       QUrl(QStringLiteral("https://updates.example.org/pellow_0.2.0_amd64.deb")),
                       1000,
                       QByteArray(64, 's')};
}

class UpdateWindowTest : public UpdaterForPages {
protected:
    // The updater has to exist first, because the prompter is built from a reference to it.
    void makePrompter(bool withFeed)
    {
        makeUpdater(withFeed);
        prompter = std::make_unique<UpdatePrompter>(*updater, opener, testAppIcon());
    }
    // Throws when there is no window yet, so the test fails with a message instead of
    // dereferencing null. An ASSERT macro cannot be used here, as it needs a function returning
    // void.
    UpdateDialog &dialog()
    {
        if (!prompter->dialog())
            throw std::logic_error("the update window was never needed");
        return *prompter->dialog();
    }
    // False both for a window that was never made and for one that is hidden; a test that must
    // tell these apart looks at prompter->dialog() itself.
    bool windowShown() const { return prompter->dialog() && prompter->dialog()->isVisible(); }

    // Declared in the derived class, so it is destroyed before the inherited updater and opener it
    // was built from.
    std::unique_ptr<UpdatePrompter> prompter;
};

} // namespace

// One dialog goes through all the cases in turn, so each state must also undo the one before:
// downloading follows updateAvailable and has to hide the download button and the notes again.
TEST(UpdateDialog, saysWhatEachStateMeans)
{
    struct Case {
        UpdatePhase phase;
        QString detail;
        const char *headline;
        const char *informativePart;
        const char *closeText;
        bool offers;
        bool busy;
    };
    const Case cases[] = {
        {UpdatePhase::packageManaged,
         {},
         "Updates come from your package manager",
         "package manager",
         "OK",
         false,
         false},
        {UpdatePhase::checking, {}, "Checking for Updates…", "", "Cancel", false, true},
        {UpdatePhase::upToDate,
         {},
         "You're up to date",
         "Pellow 0.1.0 is the newest version available.",
         "OK",
         false,
         false},
        {UpdatePhase::checkFailed, QStringLiteral("The update server did not answer in time."),
         "Pellow could not check for updates", "did not answer in time", "OK", false, false},
        {UpdatePhase::updateAvailable, {}, "Pellow 0.2 is available", "You have 0.1.0.", "Later", true, false},
        {UpdatePhase::downloading, {}, "Downloading Pellow 0.2…", "", "Cancel", false, true},
        {UpdatePhase::downloaded, {}, "Pellow 0.2 is downloaded", "/tmp/pellow_0.2.0_amd64.deb", "Done", false, false},
        {UpdatePhase::downloadFailed, QStringLiteral("The download failed: Connection refused"),
         "The download did not finish", "Connection refused", "OK", false, false},
        {UpdatePhase::downloadRejected, QStringLiteral("The download's signature does not match Pellow's release key."),
         "The download was deleted", "signature does not match Pellow's release key. Pellow did not open it.", "OK",
         false, false},
    };
    RecordingUrlOpener opener;
    UpdateDialog dialog(opener, QIcon(), QStringLiteral("0.1.0"));
    for (const Case &c : cases) {
        // Every phase gets the same offer and package path, so the phase alone must decide what is
        // shown: upToDate still names 0.1.0 although the state holds an offer of 0.2.
        dialog.showState(UpdateState{c.phase, true, offer(), c.detail, QStringLiteral("/tmp/pellow_0.2.0_amd64.deb")});
        const int phase = int(c.phase);
        EXPECT_EQ(dialog.headline(), QString::fromUtf8(c.headline)) << phase;
        EXPECT_TRUE(dialog.informativeText().contains(QString::fromUtf8(c.informativePart)))
            << phase << ": " << dialog.informativeText().toStdString();
        EXPECT_EQ(dialog.closeButton()->text(), QString::fromUtf8(c.closeText)) << phase;
        // A child widget counts as visible only while its window is shown, so these checks also
        // need showState() to have opened the dialog.
        EXPECT_EQ(dialog.downloadButton()->isVisible(), c.offers) << phase;
        EXPECT_EQ(dialog.notesView()->isVisible(), c.offers) << phase;
        EXPECT_EQ(dialog.findChild<QProgressBar *>()->isVisible(), c.busy) << phase;
        EXPECT_TRUE(dialog.isVisible());
    }
    // The last case hides the notes, yet their text is still there, with the paragraph tags turned
    // into plain text.
    EXPECT_TRUE(dialog.notesView()->toPlainText().contains(QStringLiteral("Faster.")));
}

TEST_F(UpdateWindowTest, theUsersCheckIsShownFromStartToEnd)
{
    makePrompter(true);
    updater->checkForUpdates();
    EXPECT_TRUE(dialog().isVisible());
    EXPECT_EQ(dialog().headline(), "Checking for Updates…");
    // The feed's 0.1.0 is no newer than the running version, so the check ends without an offer.
    http.answer(feedOffering("0.1.0"));
    EXPECT_EQ(dialog().headline(), "You're up to date");
    dialog().closeButton()->click();
    EXPECT_FALSE(dialog().isVisible());
    // Closing a finished result also returns the updater to idle; it does not merely hide the
    // window.
    EXPECT_EQ(updater->state().phase, UpdatePhase::idle);
}

TEST_F(UpdateWindowTest, closingTheWindowDuringACheckStopsIt)
{
    makePrompter(true);
    updater->checkForUpdates();
    // The request has not been answered, so the check is still running when the button, labelled
    // Cancel in this phase, is clicked.
    dialog().closeButton()->click();
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_EQ(updater->state().phase, UpdatePhase::idle);
    EXPECT_FALSE(dialog().isVisible());
}

TEST_F(UpdateWindowTest, aScheduledCheckSpeaksOnlyWhenItHasAnOffer)
{
    makePrompter(true);
    preferences.setValue(AppUpdater::automaticChecksKey, true);
    // Turning the preference on only schedules the check; running the clock's pending work sends
    // the request.
    clock.runPending();
    ASSERT_EQ(http.requests.size(), 1);
    EXPECT_FALSE(windowShown()) << "checking";
    http.answer(feedOffering("0.1.0"));
    EXPECT_FALSE(windowShown()) << "up to date";
    // A check that had nothing to say never made the window.
    EXPECT_EQ(prompter->dialog(), nullptr);

    // A full interval later the second request goes out without any action by the user.
    clock.advance(AppUpdater::checkInterval);
    ASSERT_EQ(http.requests.size(), 2);
    http.answer(feedOffering("0.3.0"));
    EXPECT_TRUE(dialog().isVisible());
    EXPECT_EQ(dialog().headline(), "Pellow 0.3.0 is available");

    dialog().downloadButton()->click();
    // Requests one and two were the feed checks; the third is the package itself.
    ASSERT_EQ(http.requests.size(), 3);
    EXPECT_EQ(http.requests.last(), QUrl(QStringLiteral("https://updates.example.org/pellow_0.3.0_amd64.deb")));
    EXPECT_EQ(dialog().headline(), "Downloading Pellow 0.3.0…");
    EXPECT_FALSE(dialog().downloadButton()->isEnabled());
}

TEST_F(UpdateWindowTest, onlyWebLinksOpenFromTheReleaseNotes)
{
    makePrompter(true);
    updater->checkForUpdates();
    http.answer(feedOffering("0.3.0"));
    QTextBrowser *notes = dialog().notesView();
    Q_EMIT notes->anchorClicked(QUrl(QStringLiteral("https://example.org/notes")));
    Q_EMIT notes->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    // Comparing the whole list proves both halves: the https link was opened exactly once and the
    // file link not at all.
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/notes"))});
}
