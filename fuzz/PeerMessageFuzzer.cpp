// Feeds arbitrary bytes, cut into arbitrary reads, through the listener's
// framing and the message decoder, and checks what must always hold.
#include "peer/protocol/MessageCodec.h"
#include "peer/protocol/PeerNames.h"
#include "peer/protocol/TextCharacters.h"
#include "peer/tcp/TcpFraming.h"

#include <cstdint>
#include <cstdlib>

using namespace pellow;

namespace {

// Aborting is what the fuzzer records as a crash, so a broken rule is kept together with its
// input.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkMessage(const QString &text)
{
    const DecodedMessage message = decodeMessage(text);
    require(!message.firstPiece.contains(u'\n'));
    require(message.command == commandFromText(message.firstPiece));
    // Only text that names a known command makes the round trip. The detail must survive encoding
    // and decoding unchanged.
    if (message.command)
        require(decodeMessage(encodeMessage(*message.command, message.detail)).detail == message.detail);

    const RequestOutcome outcome = outcomeFromReply(text);
    // Empty text is exempt, because a reply without a word need not count as a bad command.
    if (!text.isEmpty() && !message.command) {
        require(outcome.reply == DeviceCommand::operationFailed);
        require(outcome.detail && outcome.detail->startsWith(FailureDetail::badCommandPrefix));
        require(characterCount(outcome.detail->mid(FailureDetail::badCommandPrefix.size())) <=
                FailureDetail::badCommandQuoteLength);
    }

    if (const std::optional<PeerName> name = parseAdvertisedName(text))
        require(!name->shortIdentity.isEmpty() && !name->displayName.isEmpty());
    // The same text serves as both arguments, so an overlong value on either side must still be
    // cut to 28 characters.
    require(characterCount(advertisedName(text, text)) <= 28);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The step is taken from data[0], so empty input has to leave first. A single byte is fine and
    // gives an empty wire.
    if (size == 0)
        return 0;
    // The first byte chooses how the rest is cut into reads.
    const size_t step = 1 + data[0] % 97;
    const QByteArray wire(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    FrameReader reader(TcpFraming::maxMessageSize);
    // A first byte of 100 gives a step of 1 + 100 % 97 = 4, so reads start at 0, 4, 8 and so on;
    // mid() shortens the last one.
    for (qsizetype at = 0; at < wire.size() && !reader.isComplete(); at += qsizetype(step))
        if (!reader.append(wire.mid(at, qsizetype(step))))
            break;

    // Searched in the uncut bytes, so the expected message doesn't depend on where the reads were
    // split.
    const qsizetype end = wire.indexOf(TcpFraming::delimiter);
    if (reader.isComplete()) {
        require(end >= 0 && reader.message() == wire.left(end));
    } else if (!reader.isOverLimit()) {
        // With no delimiter and no overrun, the reader must still hold every byte it was given.
        require(end < 0 && reader.buffered() == wire);
    }

    if (const std::optional<QString> text = decodeUtf8(reader.isComplete() ? reader.message() : reader.buffered()))
        checkMessage(*text);
    return 0;
}
