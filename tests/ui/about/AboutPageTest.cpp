/*
 * Builds the about page on an updater whose HTTP answers the test holds back, clicks its buttons
 * and checks what reaches the updater, the URL opener and the acknowledgements dialog. The
 * fixture's makePage creates the updater on first use and shows the page, and button finds a
 * control by its text. State changes are checked right after the call that causes them, without
 * running an event loop; only the modal dialog test enters one. Library notices come from the
 * fixture folder, so the expected texts don't depend on the packages of the machine.
 */
#include "ui/about/AboutPage.h"
#include "ui/UiTestSupport.h"
#include "ui/about/AcknowledgementsDialog.h"
#include "ui/style/Metrics.h"
#include "ui/widgets/BackButton.h"
#include "ui/widgets/TextButton.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

using namespace pellow;
using namespace pellow::test;
using namespace pellow::ui;

namespace {

const QUrl kHelp(QStringLiteral("https://help.example.org/pellow/help"));

// TestMain sets PELLOW_FIXTURES unless the environment already does, so this folder can be swapped
// for a run by hand.
QString copyrightFixtures()
{
    return qEnvironmentVariable("PELLOW_FIXTURES") + QStringLiteral("/copyright");
}

class AboutPageTest : public UpdaterForPages {
protected:
    std::unique_ptr<AboutPage> makePage(bool withFeed, QIcon icon = testAppIcon())
    {
        // An updater that already exists is kept, and withFeed then has no effect. This lets a
        // test start a check before the page is made, but a test that wants the other kind of
        // updater has to reset it first.
        if (!updater)
            makeUpdater(withFeed);
        auto page = std::make_unique<AboutPage>(
            *updater, opener, AboutPage::Settings{icon, QStringLiteral("v0.1.0 (42)"), kHelp, copyrightFixtures()});
        // Widths, positions and isVisible() are only meaningful once the page is shown and laid
        // out.
        page->show();
        return page;
    }

    static TextButton *button(AboutPage &page, const char *text)
    {
        for (TextButton *candidate : page.findChildren<TextButton *>()) {
            if (candidate->text() == QString::fromUtf8(text))
                return candidate;
        }
        ADD_FAILURE() << "no button " << text;
        return nullptr;
    }
};

// findChildren returns widgets in the order of the object tree, which need not be the order on
// screen. Sorting by the y position in the window makes the expected lists describe what a reader
// sees from top to bottom.
QStringList textsTopToBottom(const QList<QWidget *> &widgets, const std::function<QString(QWidget *)> &text)
{
    QList<QWidget *> sorted = widgets;
    std::sort(sorted.begin(), sorted.end(), [](QWidget *a, QWidget *b) {
        return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
    });
    QStringList texts;
    for (QWidget *widget : sorted)
        texts.append(text(widget));
    return texts;
}

} // namespace

TEST_F(AboutPageTest, showsTheNameTheVersionAndTheFiveButtonsInOrder)
{
    const auto page = makePage(true);
    EXPECT_EQ(page->width(), metrics::kPageWidth);
    QList<QWidget *> labels;
    // A label without text, such as one that holds only a picture, has no place in the list of
    // texts.
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            labels.append(label);
    }
    EXPECT_EQ(textsTopToBottom(labels, [](QWidget *w) { return static_cast<QLabel *>(w)->text(); }),
              (QStringList{"About", "Pellow by Quendal", "v0.1.0 (42)"}));
    const QList<TextButton *> buttons = page->findChildren<TextButton *>();
    EXPECT_EQ(
        textsTopToBottom({buttons.begin(), buttons.end()},
                         [](QWidget *w) { return static_cast<TextButton *>(w)->text(); }),
        (QStringList{"Check for Updates", "Help Center", "Privacy Policy", "Terms of Service", "Acknowledgements"}));
    EXPECT_EQ(button(*page, "Check for Updates")->look(), TextButton::Look::prominent);
    for (TextButton *b : buttons)
        EXPECT_EQ(b->width(), buttons.first()->width()) << b->text().toStdString() << ": one width for all";

    int backs = 0;
    QObject::connect(page.get(), &AboutPage::backRequested, [&] { ++backs; });
    page->findChild<BackButton *>(QStringLiteral("back"))->click();
    EXPECT_EQ(backs, 1);
}

TEST_F(AboutPageTest, withoutAnIconThereIsNoGap)
{
    const auto withIcon = makePage(true);
    // The second page shares the first one's updater, so the icon is the only difference between
    // the two.
    const auto withoutIcon = makePage(true, QIcon());
    EXPECT_NE(withIcon->findChild<QLabel *>(QStringLiteral("appIcon")), nullptr);
    EXPECT_EQ(withoutIcon->findChild<QLabel *>(QStringLiteral("appIcon")), nullptr);
    // Compares the preferred heights, so a label left out while its space stays reserved would
    // fail here.
    EXPECT_GE(withIcon->sizeHint().height() - withoutIcon->sizeHint().height(), 64);
}

TEST_F(AboutPageTest, theUpdateButtonIsDisabledWhileACheckRuns)
{
    // The check starts before the page exists, so the page has to take the button's state from the
    // updater when it is built; listening for later changes alone would leave the button enabled.
    makeUpdater(true);
    updater->checkForUpdates();
    const auto page = makePage(true);
    TextButton *check = button(*page, "Check for Updates");
    EXPECT_FALSE(check->isEnabled()) << "a check that runs when the page is made";
    http.answer(feedOffering("0.1.0"));
    EXPECT_TRUE(check->isEnabled());

    check->click();
    // One request came from the check before the page was made, the second from this click.
    EXPECT_EQ(http.requests.size(), 2);
    EXPECT_FALSE(check->isEnabled());
    EXPECT_TRUE(check->isVisible());
    // The second request is still unanswered here, so it is the cancel alone that enables the
    // button again.
    updater->cancel();
    EXPECT_TRUE(check->isEnabled());
}

TEST_F(AboutPageTest, withoutAFeedTheCheckSaysThePackageManagerUpdatesPellow)
{
    const auto page = makePage(false);
    button(*page, "Check for Updates")->click();
    // With no feed the click moves the updater straight to this phase: nothing is requested, and
    // the button stays usable because no check is running.
    EXPECT_EQ(updater->state().phase, UpdatePhase::packageManaged);
    EXPECT_TRUE(http.requests.isEmpty());
    EXPECT_TRUE(button(*page, "Check for Updates")->isEnabled());
}

TEST_F(AboutPageTest, theThreeHelpLinksOpenTheOneHelpAddress)
{
    const auto page = makePage(true);
    for (const char *text : {"Help Center", "Privacy Policy", "Terms of Service"})
        button(*page, text)->click();
    EXPECT_EQ(opener.opened, (QList<QUrl>{kHelp, kHelp, kHelp}));
}

TEST_F(AboutPageTest, acknowledgementsNameWhatUpdatesPellowAndShowTheInstalledNotices)
{
    for (const bool withFeed : {false, true}) {
        // Without the reset makePage would keep the updater of the first pass, and the pass with a
        // feed would see the texts for none. The page and dialog of the previous pass are already
        // destroyed by now.
        updater.reset();
        const auto page = makePage(withFeed);
        const std::unique_ptr<AcknowledgementsDialog> dialog(page->makeAcknowledgements());
        const QString informative = dialog->informativeText();
        EXPECT_FALSE(informative.contains(QStringLiteral("Sparkle")));
        EXPECT_EQ(informative.contains(QStringLiteral("package manager")), !withFeed) << informative.toStdString();
        EXPECT_EQ(informative.contains(QStringLiteral("Qt Network")), withFeed) << informative.toStdString();
        EXPECT_EQ(informative.contains(QStringLiteral("libsodium")), withFeed) << informative.toStdString();
    }

    const auto page = makePage(true);
    const std::unique_ptr<AcknowledgementsDialog> dialog(page->makeAcknowledgements());
    const QString root = copyrightFixtures();
    const QString notices = dialog->noticeView()->toPlainText();
    EXPECT_TRUE(notices.contains(QStringLiteral("Avahi\n%1/libavahi-client3/copyright\n\n"
                                                "Test notice for the Avahi client library, as a package would "
                                                "install it.\nLine two of the test notice.")
                                     .arg(root)))
        << notices.toStdString();
    // The fixtures hold no notice for these packages, so the view falls back to a one-line credit
    // that names the path where the notice was looked for.
    for (const QString &missing :
         {QStringLiteral("Qt 6 (Core, GUI, Widgets, Network, D-Bus): © The Qt Company Ltd. and others, under the "
                         "GNU LGPL 3 or the GNU GPL 2. (Its notice is not installed at %1/libqt6core6/copyright.)"),
          QStringLiteral("libsystemd: © the systemd developers, under the GNU LGPL 2.1 or later. (Its notice is "
                         "not installed at %1/libsystemd0/copyright.)"),
          QStringLiteral("libsodium: © Frank Denis, under the ISC License. (Its notice is not installed at "
                         "%1/libsodium23/copyright.)")})
        EXPECT_TRUE(notices.contains(missing.arg(root))) << missing.toStdString();

    QPlainTextEdit *view = dialog->noticeView();
    EXPECT_EQ(view->size(), QSize(460, 260));
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(view->frameStyle(), QFrame::StyledPanel | QFrame::Sunken);
    EXPECT_EQ(view->document()->documentMargin(), 10);
    EXPECT_TRUE(dialog->isModal());
}

TEST_F(AboutPageTest, acknowledgementsRunModallyUntilDone)
{
    const auto page = makePage(true);
    QString seen;
    // The click on Acknowledgements does not return while the dialog is open, so the timer is set
    // up before it and fires inside the dialog's own event loop. Clicking Done there ends that
    // loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = dialog->windowTitle();
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("Done"))
                b->click();
        }
    });
    button(*page, "Acknowledgements")->click();
    // An empty text here would mean that the callback never found an open dialog.
    EXPECT_EQ(seen, "Acknowledgements");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
