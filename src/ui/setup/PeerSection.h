#pragma once

#include "peer/NetworkDevice.h"

#include <QWidget>

class QVBoxLayout;

namespace pellow::ui {

class SetupModel;

// The content of "Peer Mac": the saved peer with its reachability and
// "Remove", or the peers found with "Add", or the search under way.
class PeerSection : public QWidget {
    Q_OBJECT
public:
    explicit PeerSection(SetupModel &model, QWidget *parent = nullptr);

Q_SIGNALS:
    // "Remove" was pressed; the page asks before anything is removed.
    void removeRequested();

private:
    void rebuild();
    QWidget *savedPeerRow();
    QWidget *discoveredPeerRow(const NetworkDevice &peer);
    QWidget *searchingRow();

    SetupModel &model_;
    QVBoxLayout *rows_;
};

} // namespace pellow::ui
