#pragma once

#include "ui/widgets/Pressable.h"

namespace pellow::ui {

class ElidedLabel;
class SymbolView;

// The header of a collapsible section: its symbol, title and one-line
// subtitle, and a chevron that points down while the section is open.
class SectionHeader : public Pressable {
    Q_OBJECT
public:
    SectionHeader(const QString &symbol, const QString &title, QWidget *parent = nullptr);

    void setSubtitle(const QString &subtitle);
    QString subtitle() const;
    void setOpen(bool open);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ElidedLabel *subtitle_;
    SymbolView *chevron_;
};

} // namespace pellow::ui
