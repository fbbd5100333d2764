#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace pellow::ui {

class TextButton;

// A question laid over the page, in place of a separate alert window (which
// would close the popover): a title, a message, "Cancel" and the destructive
// action. Escape cancels; the page under it takes no input meanwhile.
class ConfirmationOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ConfirmationOverlay(QWidget *parent = nullptr);

    // Shows the question; confirmed runs after the action button closed it.
    void ask(const QString &title, const QString &message, const QString &action, std::function<void()> confirmed);
    bool isAsking() const { return isVisible(); }
    QString title() const;
    QString message() const;
    TextButton *cancelButton() const { return cancel_; }
    TextButton *actionButton() const { return action_; }

Q_SIGNALS:
    void asking(bool asking);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void close(bool confirmed);

    QWidget *card_;
    QLabel *title_;
    QLabel *message_;
    TextButton *cancel_;
    TextButton *action_;
    std::function<void()> confirmed_;
};

} // namespace pellow::ui
