/*
 * Prints commands, outcomes and device records as text when a comparison fails. The functions
 * share the namespace of the types because gtest finds PrintTo by argument lookup.
 */
#pragma once

// Readable gtest output for the peer link's values.
#include "peer/NetworkDevice.h"
#include "peer/protocol/DeviceCommand.h"

#include <ostream>

namespace pellow {

inline void PrintTo(DeviceCommand command, std::ostream *os)
{
    *os << commandText(command).toStdString();
}

// A missing detail prints as nothing, without quotes, and an empty one as "".
inline void PrintTo(const RequestOutcome &outcome, std::ostream *os)
{
    *os << '(' << commandText(outcome.reply).toStdString() << ", "
        << (outcome.detail ? '"' + outcome.detail->toStdString() + '"' : std::string("nothing")) << ')';
}

// A dash marks a missing host, port or date.
inline void PrintTo(const NetworkDevice &d, std::ostream *os)
{
    *os << "{id " << d.id.toStdString() << ", name " << d.name.toStdString() << ", host "
        << d.host.value_or(QStringLiteral("-")).toStdString() << ", port " << (d.port ? std::to_string(*d.port) : "-")
        << ", updated " << d.lastUpdated.toString(Qt::ISODateWithMs).toStdString() << ", active " << d.isActive
        << ", reachable "
        << (d.lastReachableAt ? d.lastReachableAt->toString(Qt::ISODateWithMs).toStdString() : std::string("-")) << '}';
}

} // namespace pellow
