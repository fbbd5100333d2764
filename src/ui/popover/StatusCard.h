#pragma once

#include "ui/popover/MainPageContent.h"

#include <QWidget>

namespace pellow::ui {

class Spinner;
class SymbolView;
class TextButton;
class TintLabel;

// Who holds the devices: the state symbol (a spinner while a switch runs),
// the title and subtitle, and "Cancel" while a take-over runs.
class StatusCard final : public QWidget {
    Q_OBJECT
public:
    explicit StatusCard(QWidget *parent = nullptr);

    void present(const MainPageContent::Status &status);
    QWidget *cancelButton() const;

Q_SIGNALS:
    void cancelClicked();

private:
    SymbolView *symbol_;
    Spinner *spinner_;
    TintLabel *title_;
    TintLabel *subtitle_;
    TextButton *cancel_;
};

} // namespace pellow::ui
