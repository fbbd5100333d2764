/*
 * Saves pictures of the about page and its acknowledgements dialog, once in each palette. The
 * tests build their page on the updater that the base fixture makes in SetUp() and hand the widget
 * to save(), which also measures its texts.
 */
#include "ui/PageScreenshots.h"
#include "ui/about/AboutPage.h"
#include "ui/about/AcknowledgementsDialog.h"
#include "ui/about/LicenceNotices.h"

#include <QFontInfo>

using namespace pellow;
using namespace pellow::test;
using namespace pellow::ui;

namespace {
class AboutScreenshots : public PageScreenshots {};
} // namespace

TEST_P(AboutScreenshots, aboutPage)
{
    EXPECT_FALSE(QFontInfo(QApplication::font()).family().isEmpty());
    AboutPage page(*updater, opener, {testAppIcon(), QStringLiteral("v0.1.0 (42)"), {}, kDebianDocRoot});
    save(page, QStringLiteral("about-page"));
    // The held GET is not answered, so the check still runs when the second picture is taken.
    updater->checkForUpdates();
    save(page, QStringLiteral("about-page-checking"));
}

TEST_P(AboutScreenshots, acknowledgements)
{
    AboutPage page(*updater, opener, {testAppIcon(), QStringLiteral("v0.1.0 (42)"), {}, kDebianDocRoot});
    const std::unique_ptr<AcknowledgementsDialog> dialog(page.makeAcknowledgements());
    save(*dialog, QStringLiteral("acknowledgements"));
}

// The palette's name ends the test's name, as in Palettes/AboutScreenshots.aboutPage/dark.
INSTANTIATE_TEST_SUITE_P(Palettes, AboutScreenshots, testing::Values("light", "dark"),
                         [](const auto &info) { return std::string(info.param); });
