/*
 * Renders the update window in its various states and saves a picture of each, once per palette,
 * for a person to look at. The test makes no assertions of its own: it builds a dialog for each
 * row of a table, shows the state and hands the dialog to save.
 */
#include "ui/PageScreenshots.h"
#include "ui/update/UpdateDialog.h"

using namespace pellow;
using namespace pellow::test;
using namespace pellow::ui;

namespace {

// Adds nothing to the base, but gives these tests a suite name of their own, to which the palettes
// below are bound.
class UpdateScreenshots : public PageScreenshots {};

AppcastItem offer()
{
    // The notes hold a heading, a list and a link, so that the picture shows how each kind of
    // markup is laid out.
    return AppcastItem{QStringLiteral("0.2.0"),
                       QStringLiteral("0.2"),
                       QStringLiteral("Pellow 0.2"),
                       QStringLiteral("<h4>What's new</h4><ul><li>Switching takes half the time.</li>"
                                      "<li>Devices come back after a wake without a second try.</li>"
                                      "<li>The popover shows when the peer was last heard from.</li></ul>"
                                      "<p><a href=\"https://example.org/pellow/0.2\">All notes</a></p>"),
                       QUrl(QStringLiteral("https://updates.example.org/pellow_0.2.0_amd64.deb")),
                       1000,
                       QByteArray(64, 's')};
}

} // namespace

TEST_P(UpdateScreenshots, updateWindow)
{
    struct Shot {
        const char *name;
        UpdatePhase phase;
        const char *detail;
    };
    // The phase alone does not identify a picture: downloaded appears twice with different
    // details, so each row carries its own name.
    const Shot shots[] = {
        {"package-managed", UpdatePhase::packageManaged, ""},
        {"checking", UpdatePhase::checking, ""},
        {"up-to-date", UpdatePhase::upToDate, ""},
        {"check-failed", UpdatePhase::checkFailed,
         "The update feed could not be loaded: Host updates.example.org not found"},
        {"available", UpdatePhase::updateAvailable, ""},
        {"downloading", UpdatePhase::downloading, ""},
        {"downloaded", UpdatePhase::downloaded, ""},
        {"downloaded-not-opened", UpdatePhase::downloaded, "No application opened it."},
        {"download-failed", UpdatePhase::downloadFailed, "The update server stopped sending the download."},
        {"download-rejected", UpdatePhase::downloadRejected,
         "The download's signature does not match Pellow's release key."},
    };
    for (const Shot &shot : shots) {
        // A new dialog for each shot keeps anything left from the state before out of the picture.
        UpdateDialog dialog(opener, testAppIcon(), QStringLiteral("0.1.0"));
        dialog.showState(UpdateState{shot.phase, true, offer(), QString::fromUtf8(shot.detail),
                                     QStringLiteral("/home/ada/Downloads/pellow_0.2.0_amd64.deb")});
        save(dialog, QStringLiteral("update-") + QString::fromUtf8(shot.name));
    }
}

// The parameter doubles as the test's name suffix, which GoogleTest requires to be unique and free
// of characters such as hyphens and spaces.
INSTANTIATE_TEST_SUITE_P(Palettes, UpdateScreenshots, testing::Values("light", "dark"),
                         [](const auto &info) { return std::string(info.param); });
