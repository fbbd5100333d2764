#include "peer/trust/Ed25519PrivateKeyPem.h"

#include <QList>

namespace pellow {

namespace {

constexpr qsizetype kKeyBytes = 32;
constexpr qsizetype kPemLineLength = 64;
const QByteArray kBegin = QByteArrayLiteral("-----BEGIN PRIVATE KEY-----");
const QByteArray kEnd = QByteArrayLiteral("-----END PRIVATE KEY-----");

// The DER of OneAsymmetricKey up to the seed: SEQUENCE, version, the
// algorithm (OID 1.3.101.112, no parameters), then the private key as an
// OCTET STRING holding an OCTET STRING of 32 bytes.
QByteArray derPrefix(char sequenceLength, char version)
{
    return QByteArray("\x30") + sequenceLength + QByteArray("\x02\x01", 2) + version +
           QByteArray("\x30\x05\x06\x03\x2b\x65\x70\x04\x22\x04\x20", 11);
}

// Version 0 (v1): the seed alone.
const QByteArray kV1Prefix = derPrefix('\x2e', '\x00');
// Version 1 (v2): the seed, then the public key as [1] IMPLICIT BIT STRING.
const QByteArray kV2Prefix = derPrefix('\x51', '\x01');
const QByteArray kV2PublicKeyTag = QByteArrayLiteral("\x81\x21\x00");

// The DER between the labels: base64 lines, CRLF or LF, whitespace around
// the block ignored; it must be the canonical base64 of what it decodes to.
std::optional<QByteArray> pemBody(const QByteArray &pem)
{
    const QList<QByteArray> lines = pem.trimmed().split('\n');
    if (lines.size() < 3 || lines.first().trimmed() != kBegin || lines.last().trimmed() != kEnd)
        return std::nullopt;
    QByteArray text;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i)
        text += lines[i].trimmed();
    const QByteArray der = QByteArray::fromBase64(text);
    if (der.toBase64() != text)
        return std::nullopt;
    return der;
}

} // namespace

QByteArray encodeEd25519PrivateKeyPem(const QByteArray &seed)
{
    const QByteArray text = (kV1Prefix + seed).toBase64();
    QByteArray pem = kBegin + '\n';
    for (qsizetype at = 0; at < text.size(); at += kPemLineLength)
        pem += text.mid(at, kPemLineLength) + '\n';
    return pem + kEnd + '\n';
}

std::optional<Ed25519PrivateKeyParts> decodeEd25519PrivateKeyPem(const QByteArray &pem)
{
    const std::optional<QByteArray> der = pemBody(pem);
    if (!der)
        return std::nullopt;
    if (der->size() == kV1Prefix.size() + kKeyBytes && der->startsWith(kV1Prefix))
        return Ed25519PrivateKeyParts{der->sliced(kV1Prefix.size()), std::nullopt};
    const qsizetype publicAt = kV2Prefix.size() + kKeyBytes + kV2PublicKeyTag.size();
    if (der->size() == publicAt + kKeyBytes && der->startsWith(kV2Prefix) &&
        der->sliced(kV2Prefix.size() + kKeyBytes, kV2PublicKeyTag.size()) == kV2PublicKeyTag)
        return Ed25519PrivateKeyParts{der->sliced(kV2Prefix.size(), kKeyBytes), der->sliced(publicAt)};
    return std::nullopt;
}

} // namespace pellow
