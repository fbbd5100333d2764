/*
 * Converts stamps, challenges and proofs to space-separated text and back, and builds the bytes
 * their signatures cover. Decoders split the text with fields, then hold each piece to a single
 * accepted spelling and size; any failure gives nothing. They judge form alone, so verifying a
 * signature is left to the caller. Signer and verifier must build identical messages, and the
 * different first lines keep a request signature from passing as a key proof.
 */
#include "peer/trust/TrustWire.h"

#include "peer/protocol/PeerNames.h"
#include "peer/trust/IdentityKey.h"

#include <QCryptographicHash>
#include <QStringList>

namespace pellow {

namespace {

constexpr auto kUrlSafe = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
// The largest 19-digit number, 9999999999999999999, fits in 64 unsigned bits, so the conversion
// cannot overflow; 20-digit values are refused even where they would fit.
constexpr qsizetype kMaxNumberDigits = 19;

// Strict: only the alphabet of the options, and only the form encoding gives.
std::optional<QByteArray> decodeBase64(const QString &text, QByteArray::Base64Options options, qsizetype size)
{
    const QByteArray ascii = text.toLatin1();
    // Characters outside Latin-1 are lost in the conversion, so a changed round trip means the
    // text was not plain base64.
    if (QString::fromLatin1(ascii) != text)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(ascii, options | QByteArray::AbortOnBase64DecodingErrors);
    // Encoding again catches other spellings of the same bytes: in unpadded form "AA" and "AB"
    // both stand for a single zero byte, but only "AA" comes back.
    if (!decoded || decoded.decoded.size() != size || decoded.decoded.toBase64(options) != ascii)
        return std::nullopt;
    return decoded.decoded;
}

std::optional<quint64> decodeNumber(const QString &text)
{
    // One spelling per number: no leading zeros.
    if (text.isEmpty() || text.size() > kMaxNumberDigits || (text.size() > 1 && text.startsWith(u'0')))
        return std::nullopt;
    // Checked by hand because toULongLong also takes a plus sign and surrounding white space.
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return text.toULongLong();
}

// The pieces after the tag, exactly `count` of them, split at single spaces.
std::optional<QStringList> fields(const QString &detail, const QString &tag, qsizetype count)
{
    // Empty pieces are kept, so a doubled, leading or trailing space raises the count and the
    // detail is refused.
    const QStringList pieces = detail.split(u' ');
    if (pieces.size() != count + 1 || pieces.first() != tag)
        return std::nullopt;
    return pieces.mid(1);
}

// Ids end up in space-separated details and line-separated messages, so neither separator may
// occur in one.
bool isWireId(const QString &id)
{
    return !id.isEmpty() && id.size() <= 64 && !id.contains(u' ') && !id.contains(u'\n');
}

} // namespace

QString encodePublicKey(const QByteArray &raw)
{
    return QString::fromLatin1(raw.toBase64());
}

std::optional<QByteArray> decodePublicKey(const QString &text)
{
    return decodeBase64(text, QByteArray::Base64Encoding, IdentityKey::publicKeySize);
}

QString encodeSignedDetail(const SignedStamp &stamp)
{
    // The order must match decodeSignedDetail. A negative time stamp would be written with a minus
    // sign, which decodeNumber refuses.
    return TrustWire::signedTag + u' ' + QString::number(stamp.timestamp) + u' ' + QString::number(stamp.counter) +
           u' ' + QString::fromLatin1(stamp.signature.toBase64(kUrlSafe));
}

std::optional<SignedStamp> decodeSignedDetail(const QString &detail)
{
    const std::optional<QStringList> parts = fields(detail, TrustWire::signedTag, 3);
    if (!parts)
        return std::nullopt;
    const std::optional<quint64> timestamp = decodeNumber(parts->at(0));
    const std::optional<quint64> counter = decodeNumber(parts->at(1));
    const std::optional<QByteArray> signature = decodeBase64(parts->at(2), kUrlSafe, IdentityKey::signatureSize);
    // Nineteen digits can exceed the signed maximum, 9223372036854775807; without this bound the
    // cast below could turn the time stamp negative.
    if (!timestamp || *timestamp > quint64(std::numeric_limits<qint64>::max()) || !counter || !signature)
        return std::nullopt;
    return SignedStamp{qint64(*timestamp), *counter, *signature};
}

QByteArray signedMessage(const QString &command, const QString &senderId, const QString &receiverId, qint64 timestamp,
                         quint64 counter)
{
    // Sender comes before receiver, so swapping them gives a different message. Any change to the
    // label, order or separator makes signatures from peers using the old form fail.
    return QStringList{QStringLiteral("pellow-sig1"), command,
                       shortIdentity(senderId),       shortIdentity(receiverId),
                       QString::number(timestamp),    QString::number(counter)}
        .join(u'\n')
        .toUtf8();
}

QString encodeKeyChallenge(const KeyChallenge &challenge)
{
    return TrustWire::keyTag + u' ' + challenge.requesterId + u' ' +
           QString::fromLatin1(challenge.nonce.toBase64(kUrlSafe));
}

std::optional<KeyChallenge> decodeKeyChallenge(const QString &detail)
{
    const std::optional<QStringList> parts = fields(detail, TrustWire::keyTag, 2);
    if (!parts || !isWireId(parts->at(0)))
        return std::nullopt;
    const std::optional<QByteArray> nonce = decodeBase64(parts->at(1), kUrlSafe, TrustWire::nonceSize);
    if (!nonce)
        return std::nullopt;
    return KeyChallenge{parts->at(0), *nonce};
}

QString encodeKeyProof(const KeyProof &proof)
{
    return TrustWire::keyTag + u' ' + encodePublicKey(proof.publicKey) + u' ' +
           QString::fromLatin1(proof.signature.toBase64(kUrlSafe));
}

// A challenge has the same tag and number of pieces; the sizes tell them apart, since a 16-byte
// nonce cannot pass as a 64-byte signature.
std::optional<KeyProof> decodeKeyProof(const QString &detail)
{
    const std::optional<QStringList> parts = fields(detail, TrustWire::keyTag, 2);
    if (!parts)
        return std::nullopt;
    const std::optional<QByteArray> key = decodePublicKey(parts->at(0));
    const std::optional<QByteArray> signature = decodeBase64(parts->at(1), kUrlSafe, IdentityKey::signatureSize);
    if (!key || !signature)
        return std::nullopt;
    return KeyProof{*key, *signature};
}

QByteArray keyProofMessage(const QString &responderId, const KeyChallenge &challenge, const QByteArray &publicKey)
{
    // Including the key and the nonce means a proof fits one key and one challenge; requester and
    // responder are named as well.
    return QStringList{QStringLiteral("pellow-key1"), shortIdentity(responderId), shortIdentity(challenge.requesterId),
                       QString::fromLatin1(challenge.nonce.toBase64(kUrlSafe)), encodePublicKey(publicKey)}
        .join(u'\n')
        .toUtf8();
}

QString comparisonCode(const QByteArray &oneKey, const QByteArray &otherKey)
{
    // Sorting the keys first gives both computers the same hash, though each passes its own key
    // first.
    const bool inOrder = oneKey < otherKey;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("pellow-compare1");
    hash.addData(inOrder ? oneKey : otherKey);
    hash.addData(inOrder ? otherKey : oneKey);
    const QByteArray digest = hash.result();
    // Takes the first four bytes, highest first. Going through quint8 keeps bytes above 0x7F from
    // being sign-extended: 00 01 E2 40 gives 123456.
    const quint32 number = (quint32(quint8(digest[0])) << 24) | (quint32(quint8(digest[1])) << 16) |
                           (quint32(quint8(digest[2])) << 8) | quint32(quint8(digest[3]));
    // Zero padding keeps six digits for the split below: a remainder of 42 becomes "000042" and is
    // shown as "000 042".
    const QString digits = QStringLiteral("%1").arg(number % 1000000, 6, 10, QLatin1Char('0'));
    return digits.left(3) + u' ' + digits.mid(3);
}

} // namespace pellow
