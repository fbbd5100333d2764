#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace pellow::ui {

class DeviceRow;
class SetupModel;

// The content of "Devices": the scan under way, the hint when nothing is
// paired, or the candidate devices (in a 160 px scrolling list from five on).
class DevicesSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollingFrom = 5;
    static constexpr int kScrollingHeight = 160;

    explicit DevicesSection(SetupModel &model, QWidget *parent = nullptr);

    const QList<DeviceRow *> &rows() const { return rows_; }
    bool isScrolling() const;

private:
    void rebuildRows();
    void showState();
    void showSelection();

    SetupModel &model_;
    QWidget *scanning_;
    QWidget *nothingFound_;
    QWidget *list_;
    QVBoxLayout *listLayout_;
    QScrollArea *scroller_;
    QList<DeviceRow *> rows_;
};

} // namespace pellow::ui
