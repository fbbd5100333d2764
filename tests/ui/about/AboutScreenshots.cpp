#include "ui/DarkPalette.h"
#include "ui/TextContrast.h"
#include "ui/UiTestSupport.h"
#include "ui/about/AboutPage.h"
#include "ui/about/AcknowledgementsDialog.h"
#include "ui/about/LicenceNotices.h"
#include "ui/update/UpdateDialog.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QStyle>
#include <QStyleFactory>

using namespace pellow;
using namespace pellow::test;
using namespace pellow::ui;

namespace {

// Pictures of every page and window for people to look at; each run writes them anew.
class Screenshots : public UpdaterForPages, public testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        const bool dark = QByteArray(GetParam()) == "dark";
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        makeUpdater(true);
    }
    void TearDown() override { QApplication::setPalette(QApplication::style()->standardPalette()); }

    void save(QWidget &widget, const QString &name)
    {
        widget.show();
        const QImage image = widget.grab().toImage();
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        const QString path = QStringLiteral("%1/%2-%3.png").arg(QStringLiteral(PELLOW_SCREENSHOT_DIR), name,
                                                                QString::fromUtf8(GetParam()));
        ASSERT_TRUE(QDir().mkpath(QStringLiteral(PELLOW_SCREENSHOT_DIR)));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        EXPECT_EQ(lowContrastTexts(widget, image), QStringList()) << path.toStdString();
    }
};

AppcastItem offer()
{
    return AppcastItem{QStringLiteral("0.2.0"), QStringLiteral("0.2"), QStringLiteral("Pellow 0.2"),
                       QStringLiteral("<h4>What's new</h4><ul><li>Switching takes half the time.</li>"
                                      "<li>Devices come back after a wake without a second try.</li>"
                                      "<li>The popover shows when the peer was last heard from.</li></ul>"
                                      "<p><a href=\"https://example.org/pellow/0.2\">All notes</a></p>"),
                       QUrl(QStringLiteral("https://updates.example.org/pellow_0.2.0_amd64.deb")), 1000,
                       QByteArray(64, 's')};
}

} // namespace

TEST_P(Screenshots, aboutPage)
{
    EXPECT_FALSE(QFontInfo(QApplication::font()).family().isEmpty());
    AboutPage page(*updater, opener, {testAppIcon(), QStringLiteral("v0.1.0 (42)"), {}, kDebianDocRoot});
    save(page, QStringLiteral("about-page"));
    updater->checkForUpdates();
    save(page, QStringLiteral("about-page-checking"));
}

TEST_P(Screenshots, acknowledgements)
{
    AboutPage page(*updater, opener, {testAppIcon(), QStringLiteral("v0.1.0 (42)"), {}, kDebianDocRoot});
    const std::unique_ptr<AcknowledgementsDialog> dialog(page.makeAcknowledgements());
    save(*dialog, QStringLiteral("acknowledgements"));
}

TEST_P(Screenshots, updateWindow)
{
    struct Shot {
        const char *name;
        UpdatePhase phase;
        const char *detail;
    };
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
        UpdateDialog dialog(opener, testAppIcon(), QStringLiteral("0.1.0"));
        dialog.showState(UpdateState{shot.phase, true, offer(), QString::fromUtf8(shot.detail),
                                     QStringLiteral("/home/ada/Downloads/pellow_0.2.0_amd64.deb")});
        save(dialog, QStringLiteral("update-") + QString::fromUtf8(shot.name));
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, Screenshots, testing::Values("light", "dark"),
                         [](const auto &info) { return std::string(info.param); });
