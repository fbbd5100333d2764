#pragma once

#include <QComboBox>

#include <functional>

namespace pellow::ui {

// A choice among fixed values: each entry's data is the value it stands for.
// Enter and Return open it too, as Space does.
class PopUpMenu : public QComboBox {
    Q_OBJECT
public:
    PopUpMenu(const QString &accessibleName, QWidget *parent = nullptr);

    // Shows the entry whose value matches, or none.
    void showValue(const std::function<bool(const QVariant &)> &matches);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace pellow::ui
