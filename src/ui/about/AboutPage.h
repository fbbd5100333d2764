#pragma once

#include <QIcon>
#include <QUrl>
#include <QWidget>

namespace pellow {
class AppUpdater;
class UrlOpener;
} // namespace pellow

namespace pellow::ui {

class AcknowledgementsDialog;
class TextButton;

// The popover's about page: icon, name, version, the update check, the help
// links and the acknowledgements. The popover hosts it and goes back on
// backRequested().
class AboutPage final : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QIcon icon;          // none: the page shows no icon and leaves no gap
        QString versionText; // "v0.1.0 (42)"
        QUrl helpUrl;        // opened by the three help links
        QString docRoot;     // where the linked libraries' copyright files are
    };

    AboutPage(AppUpdater &updater, UrlOpener &opener, Settings settings, QWidget *parent = nullptr);

    // Builds the acknowledgements alert and runs it until "Done".
    void showAcknowledgements();
    // The alert as showAcknowledgements() runs it.
    AcknowledgementsDialog *makeAcknowledgements();
    // What the alert says Pellow uses for updates.
    QString updatesText() const;

Q_SIGNALS:
    void backRequested();

private:
    QWidget *header();
    void followUpdater();

    AppUpdater &updater_;
    UrlOpener &opener_;
    Settings settings_;
    TextButton *checkButton_ = nullptr;
};

} // namespace pellow::ui
