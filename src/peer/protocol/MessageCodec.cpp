/*
 * Turns messages into text and bytes and back, and judges replies. On receipt bytes pass strict
 * UTF-8 decoding, then the text is split into command and detail; sending runs the other way.
 * Failures show as empty optionals, which outcomeFromReply turns into a failed outcome with a
 * reason.
 */
#include "peer/protocol/MessageCodec.h"

#include "peer/protocol/TextCharacters.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace pellow {

namespace {
constexpr QChar kLineFeed = u'\n';
}

DecodedMessage decodeMessage(const QString &text)
{
    DecodedMessage message;
    qsizetype start = 0;
    // Leading line feeds are skipped: "\n\nOP_FAILED\nbusy\nnow" has start 2 and end 11, giving
    // "OP_FAILED" and the detail "busy\nnow". Later line feeds belong to the detail.
    while (start < text.size() && text.at(start) == kLineFeed)
        ++start;
    if (start == text.size())
        return message;
    const qsizetype end = text.indexOf(kLineFeed, start);
    message.firstPiece = end < 0 ? text.mid(start) : text.mid(start, end - start);
    message.command = commandFromText(message.firstPiece);
    // A line feed that ends the text gives no detail, not an empty one: in "RELEASED\n" end is 8
    // and the size 9.
    if (end >= 0 && end + 1 < text.size())
        message.detail = text.mid(end + 1);
    return message;
}

QString encodeMessage(DeviceCommand command, const std::optional<QString> &detail)
{
    QString text = commandText(command);
    // A present but empty detail still adds the line feed, and decodeMessage reads that back as no
    // detail.
    if (detail)
        text += kLineFeed + *detail;
    return text;
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    // Stateless: a cut-off sequence at the end is an error. A leading
    // byte-order mark stays in the text: no command starts with one.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // The type must be spelled out: decode() returns a lazy object, and the conversion to QString
    // does the decoding. With auto, hasError() would be asked before anything was decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> encodeUtf8(const QString &text)
{
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // As in decodeUtf8, the explicit type runs the encoding before the error check.
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

RequestOutcome outcomeFromReply(const std::optional<QString> &text)
{
    // A text of line feeds alone is not empty, so it passes this test and ends as a bad command
    // with nothing quoted.
    if (!text || text->isEmpty())
        return {DeviceCommand::operationFailed, FailureDetail::noResponse};
    const DecodedMessage message = decodeMessage(*text);
    if (!message.command)
        return {DeviceCommand::operationFailed,
                FailureDetail::badCommandPrefix +
                    leftCharacters(message.firstPiece, FailureDetail::badCommandQuoteLength)};
    return {*message.command, message.detail};
}

} // namespace pellow
