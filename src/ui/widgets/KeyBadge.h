#pragma once

#include <QWidget>

namespace pellow::ui {

// A key combination in a lightly filled, outlined rounded box.
class KeyBadge final : public QWidget {
    Q_OBJECT
public:
    explicit KeyBadge(const QString &keys, QWidget *parent = nullptr);

    QString keys() const { return keys_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString keys_;
};

} // namespace pellow::ui
