#pragma once

#include "ui/widgets/TextOutline.h"

#include <QWidget>

#include <optional>

namespace pellow::ui {

// A key combination in a lightly filled, outlined rounded box; struck
// through in orange while the key is unavailable.
class KeyBadge final : public QWidget {
    Q_OBJECT
public:
    explicit KeyBadge(const QString &keys, QWidget *parent = nullptr);

    QString keys() const { return keys_; }
    bool isUnavailable() const { return unavailable_; }
    // name: the keys in words; why: empty while the key works.
    void setAvailability(const QString &name, const QString &why);
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    const TextOutline &outline() const;

    QString keys_;
    // Drawn as a path: the monospaced face is not kept loaded for three glyphs.
    mutable std::optional<TextOutline> outline_;
    bool unavailable_ = false;
};

} // namespace pellow::ui
