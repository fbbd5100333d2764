#pragma once

#include <QString>

namespace pellow {

// The computer's names: the pretty (user-visible) one and the network host name.
// Either may be empty when the system has none.
class ComputerName {
public:
    virtual ~ComputerName() = default;
    virtual QString localizedName() const = 0;
    virtual QString hostName() const = 0;
};

} // namespace pellow
