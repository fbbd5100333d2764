#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace pellow::ui {

// A small turning progress indicator; it turns only while it is on screen.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QBasicTimer timer_;
    int step_ = 0;
};

} // namespace pellow::ui
