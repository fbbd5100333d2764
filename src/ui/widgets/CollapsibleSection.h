#pragma once

#include <QWidget>

class QVariantAnimation;

namespace pellow::ui {

class SectionHeader;

// A section of the settings page: a header that opens and closes it, and its
// content under the header while it is open. Opening and closing slide the
// content in 0.12 s, unless the style turns widget animations off.
class CollapsibleSection : public QWidget {
    Q_OBJECT
public:
    CollapsibleSection(const QString &symbol, const QString &title, QWidget *content, QWidget *parent = nullptr);

    SectionHeader *header() const { return header_; }
    void setSubtitle(const QString &subtitle);
    void setOpen(bool open);
    bool isOpen() const { return open_; }

Q_SIGNALS:
    void headerPressed();

private:
    void finishSlide();

    SectionHeader *header_;
    QWidget *body_;
    QVariantAnimation *slide_;
    bool open_ = false;
};

} // namespace pellow::ui
