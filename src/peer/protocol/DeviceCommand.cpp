/*
 * Maps commands to their wire texts and back through one shared table, so both directions agree.
 * Peers compare these texts exactly, which makes a changed spelling a change of protocol.
 */
#include "peer/protocol/DeviceCommand.h"

#include <array>
#include <utility>

namespace pellow {

namespace {

const std::array<std::pair<DeviceCommand, QString>, 6> &commandTexts()
{
    // Built on first use and then shared. A new command needs a row here and a larger array size;
    // without a row it is sent as an empty text and not recognised on receipt.
    static const std::array<std::pair<DeviceCommand, QString>, 6> texts{{
        {DeviceCommand::healthCheck, QStringLiteral("HEALTH_CHECK")},
        {DeviceCommand::released, QStringLiteral("RELEASED")},
        {DeviceCommand::connected, QStringLiteral("CONNECTED")},
        {DeviceCommand::pleaseRelease, QStringLiteral("PLEASE_RELEASE")},
        {DeviceCommand::operationSuccess, QStringLiteral("OP_SUCCESS")},
        {DeviceCommand::operationFailed, QStringLiteral("OP_FAILED")},
    }};
    return texts;
}

} // namespace

QString commandText(DeviceCommand command)
{
    for (const auto &[value, text] : commandTexts())
        if (value == command)
            return text;
    return {};
}

std::optional<DeviceCommand> commandFromText(const QString &text)
{
    for (const auto &[value, commandText] : commandTexts())
        if (commandText == text)
            return value;
    // An unknown text is an ordinary result, not an error: callers decide whether to refuse it or
    // quote it.
    return std::nullopt;
}

} // namespace pellow
