#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace pellow::ui {

// The modal acknowledgements alert: a message, an informative line, the
// notices in a 460 by 260 scroll area, and "Done".
class AcknowledgementsDialog final : public QDialog {
public:
    AcknowledgementsDialog(const QString &informativeText, const QString &notices, QWidget *parent = nullptr);

    QString informativeText() const;
    QPlainTextEdit *noticeView() const { return notices_; }

private:
    QLabel *informative_;
    QPlainTextEdit *notices_;
};

} // namespace pellow::ui
