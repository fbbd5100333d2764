#pragma once

#include "peer/protocol/DeviceCommand.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace pellow {

// Detail texts of a request that got no proper reply.
namespace FailureDetail {
inline const QString connectionFailed = QStringLiteral("conn_failed");
inline const QString timeout = QStringLiteral("timeout");
inline const QString noResponse = QStringLiteral("no_response");
inline const QString badCommandPrefix = QStringLiteral("bad_cmd: ");
// How much of an unreadable reply the detail quotes.
inline constexpr qsizetype badCommandQuoteLength = 30;
} // namespace FailureDetail

// One message split into its pieces: a command text, then optionally a
// line feed and a detail.
struct DecodedMessage {
    // The first non-empty line, empty when the text has none.
    QString firstPiece;
    std::optional<DeviceCommand> command;
    std::optional<QString> detail;
};

DecodedMessage decodeMessage(const QString &text);
QString encodeMessage(DeviceCommand command, const std::optional<QString> &detail = std::nullopt);

// Strict UTF-8: nothing when the bytes are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray &bytes);
// Strict UTF-8: nothing when the text holds a lone surrogate.
std::optional<QByteArray> encodeUtf8(const QString &text);

// The outcome a requester takes from a reply text (nothing: no reply at all).
RequestOutcome outcomeFromReply(const std::optional<QString> &text);

} // namespace pellow
