#pragma once

#include "platform/ComputerName.h"

namespace pellow {

// The pretty host name from /etc/machine-info (what hostnamectl sets) and the
// network host name.
class HostComputerName final : public ComputerName {
public:
    explicit HostComputerName(QString machineInfoPath = QStringLiteral("/etc/machine-info"));

    // PRETTY_HOSTNAME, read at each call so a rename shows at once; empty when unset.
    QString localizedName() const override;
    QString hostName() const override;

private:
    QString machineInfoPath_;
};

} // namespace pellow
