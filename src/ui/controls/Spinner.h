#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace pellow::ui {

// A small spinning progress indicator; it turns only while shown.
class Spinner final : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int side, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QBasicTimer timer_;
    int angle_ = 0;
};

} // namespace pellow::ui
