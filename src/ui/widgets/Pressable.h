#pragma once

#include <QAbstractButton>

class QPainter;

namespace pellow::ui {

// Base of the page's own buttons: reached with Tab, pressed with Space,
// Enter or Return, and drawing a focus ring while it has the keyboard focus.
class Pressable : public QAbstractButton {
    Q_OBJECT
public:
    explicit Pressable(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

    bool isHovered() const { return hovered_; }
    // The light wash of a borderless control under the pointer or pressed.
    void paintPressWash(QPainter &painter, const QRectF &rect, qreal radius) const;
    // The wash and the focus ring of a whole row.
    void paintRowBackground(QPainter &painter) const;
    // The ring just inside the rectangle (in the palette's highlight colour
    // unless told), while the focus came from the keyboard.
    void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius, QColor color = {}) const;

private:
    bool hovered_ = false;
};

} // namespace pellow::ui
