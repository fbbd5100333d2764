#pragma once

#include "app/update/UpdateState.h"

#include <QDialog>
#include <QIcon>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;

namespace pellow {
class UrlOpener;
}

namespace pellow::ui {

class TextButton;

// The small window of an update check: checking, up to date, the offer with
// its notes and "Download", the download and its outcome. It shows a state;
// the prompter decides when.
class UpdateDialog final : public QDialog {
    Q_OBJECT
public:
    UpdateDialog(UrlOpener &opener, const QIcon &icon, const QString &currentVersion, QWidget *parent = nullptr);

    void showState(const UpdateState &state);
    // "Download" is offered only while no check or download runs.
    void setCanDownload(bool canDownload);

    QString headline() const;
    QString informativeText() const;
    QTextBrowser *notesView() const { return notes_; }
    TextButton *downloadButton() const { return download_; }
    QPushButton *closeButton() const { return close_; }

Q_SIGNALS:
    void downloadRequested(const pellow::AppcastItem &release);

private:
    void openLink(const QUrl &url);

    UrlOpener &opener_;
    QString currentVersion_;
    UpdateState state_;
    QLabel *headline_;
    QLabel *informative_;
    QTextBrowser *notes_;
    QProgressBar *progress_;
    TextButton *download_;
    QPushButton *close_;
};

} // namespace pellow::ui
