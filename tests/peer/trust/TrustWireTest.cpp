#include "peer/trust/TrustWire.h"
#include "core/Ed25519.h"
#include "peer/trust/IdentityKey.h"
#include "peer/trust/IdentityKeyFile.h"
#include "support/LogCapture.h"
#include "support/TestSigningKey.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pellow;
using namespace pellow::test;

namespace {

const QString kNet = QStringLiteral("NetworkService");
const QByteArray kKey = QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");

TEST(TrustWire, aSignedDetailReadsBackAndItsSignatureCoversEveryField)
{
    const IdentityKey key = *IdentityKey::generate();
    const QByteArray message = signedMessage("PLEASE_RELEASE", "AAAAAA1122", "BBBBBB3344", 1766100000123, 42);
    EXPECT_EQ(message, QByteArray("pellow-sig1\nPLEASE_RELEASE\nAAAAAA\nBBBBBB\n1766100000123\n42"));
    const SignedStamp stamp{1766100000123, 42, key.sign(message)};
    const QString detail = encodeSignedDetail(stamp);
    EXPECT_TRUE(detail.startsWith("sig1 1766100000123 42 "));
    EXPECT_EQ(detail.size(), 5 + 14 + 3 + 86);
    const std::optional<SignedStamp> read = decodeSignedDetail(detail);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->timestamp, stamp.timestamp);
    EXPECT_EQ(read->counter, stamp.counter);
    EXPECT_TRUE(verifyEd25519(message, read->signature, key.publicKey()));
    for (const QByteArray &other : {signedMessage("RELEASED", "AAAAAA", "BBBBBB", 1766100000123, 42),
                                    signedMessage("PLEASE_RELEASE", "BBBBBB", "AAAAAA", 1766100000123, 42),
                                    signedMessage("PLEASE_RELEASE", "AAAAAA", "BBBBBB", 1766100000124, 42),
                                    signedMessage("PLEASE_RELEASE", "AAAAAA", "BBBBBB", 1766100000123, 43)})
        EXPECT_FALSE(verifyEd25519(other, read->signature, key.publicKey())) << other.constData();
}

TEST(TrustWire, malformedDetailsReadAsNothing)
{
    const QString signature = QString(86, u'A');
    for (const QString &detail :
         {QString("sig1 1 2"), "sig1 1 2 " + signature + " x", "sig2 1 2 " + signature, "sig1 -1 2 " + signature,
          "sig1 1 +2 " + signature, "sig1 01 2 " + signature, "sig1 1 02 " + signature, "sig1  1 2 " + signature,
          "sig1 1 2 " + signature + "=", "sig1 1 2 " + signature.left(85), "sig1 12345678901234567890 2 " + signature,
          "sig1 9223372036854775808 2 " + signature, "sig1 1 2 " + signature.left(85) + "+", QString()})
        EXPECT_FALSE(decodeSignedDetail(detail)) << detail.toStdString();
    EXPECT_TRUE(decodeSignedDetail("sig1 1 2 " + signature));
    EXPECT_TRUE(decodeSignedDetail("sig1 0 0 " + signature));
}

TEST(TrustWire, publicKeysAreCanonicalBase64OfThirtyTwoBytes)
{
    const QString text = encodePublicKey(kKey);
    EXPECT_EQ(text, QStringLiteral("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="));
    EXPECT_EQ(decodePublicKey(text), kKey);
    for (const QString &bad : {text.chopped(1), text + "=", QString(text).replace('/', '_'), text.left(43) + "p",
                               QString(kKey.left(31).toBase64()), QString()})
        EXPECT_FALSE(decodePublicKey(bad)) << bad.toStdString();
}

TEST(TrustWire, aKeyProofShowsTheHolderAnsweredThisChallenge)
{
    const IdentityKey key = *IdentityKey::generate();
    const KeyChallenge challenge{"AAAAAA11222233334444555566667777", QByteArray(TrustWire::nonceSize, '\x5a')};
    const std::optional<KeyChallenge> readChallenge = decodeKeyChallenge(encodeKeyChallenge(challenge));
    ASSERT_TRUE(readChallenge);
    EXPECT_EQ(readChallenge->requesterId, challenge.requesterId);
    EXPECT_EQ(readChallenge->nonce, challenge.nonce);

    const KeyProof proof{key.publicKey(), key.sign(keyProofMessage("BBBBBB", challenge, key.publicKey()))};
    const std::optional<KeyProof> read = decodeKeyProof(encodeKeyProof(proof));
    ASSERT_TRUE(read);
    EXPECT_TRUE(verifyEd25519(keyProofMessage("BBBBBB", challenge, read->publicKey), read->signature, read->publicKey));
    const KeyChallenge other{challenge.requesterId, QByteArray(TrustWire::nonceSize, '\x5b')};
    EXPECT_FALSE(verifyEd25519(keyProofMessage("BBBBBB", other, read->publicKey), read->signature, read->publicKey));
    for (const QString &bad :
         {QString("key1 AAAAAA"), QString("key1 AAAA AAAA AAAA"), QString("key1 x\ny WlpaWlpaWlpaWlpaWlpaWg")})
        EXPECT_FALSE(decodeKeyChallenge(bad)) << bad.toStdString();
}

TEST(TrustWire, theComparisonCodeIsTheSameFromEitherSide)
{
    const QByteArray other = IdentityKey::generate()->publicKey();
    const QString code = comparisonCode(kKey, other);
    EXPECT_EQ(code, comparisonCode(other, kKey));
    EXPECT_TRUE(QRegularExpression("^\\d{3} \\d{3}$").match(code).hasMatch()) << code.toStdString();
    EXPECT_NE(code, comparisonCode(kKey, IdentityKey::generate()->publicKey()));
}

// The DER of a key file OpenSSL wrote (one line of base64), and PEM text around DER.
QByteArray derOf(const QByteArray &pem)
{
    return QByteArray::fromBase64(pem.split('\n').value(1));
}

QByteArray pemOf(const QByteArray &der, const QByteArray &label = "PRIVATE KEY")
{
    QByteArray pem = "-----BEGIN " + label + "-----\n";
    const QByteArray text = der.toBase64();
    for (qsizetype at = 0; at < text.size(); at += 64)
        pem += text.mid(at, 64) + '\n';
    return pem + "-----END " + label + "-----\n";
}

const QByteArray kV1Prefix = QByteArray::fromHex("302e020100300506032b657004220420");
const QByteArray kV2Prefix = QByteArray::fromHex("3051020101300506032b657004220420");
const QByteArray kPublicKeyTag = QByteArray::fromHex("812100");

TEST(IdentityKey, readsKeysOpenSslWritesAndSignsAsOpenSslDoes)
{
    const QList<QByteArray> messages{QByteArray(), "pellow-sig1\nPLEASE_RELEASE", QByteArray(3000, '\xa7')};
    for (int round = 0; round < 3; ++round) {
        const TestSigningKey reference;
        const QByteArray pem = reference.pem();
        const std::optional<IdentityKey> key = IdentityKey::fromPem(pem);
        ASSERT_TRUE(key) << pem.constData();
        EXPECT_EQ(key->publicKey(), reference.publicKey());
        // Byte for byte what OpenSSL writes, so files written before read the same.
        EXPECT_EQ(key->toPem(), pem);
        for (const QByteArray &message : messages) {
            EXPECT_EQ(key->sign(message), reference.sign(message));
            EXPECT_TRUE(verifyEd25519(message, reference.sign(message), reference.publicKey()));
        }
    }
    // RFC 8032's first test vector.
    const QByteArray seed = QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    const std::optional<IdentityKey> vector = IdentityKey::fromPem(pemOf(kV1Prefix + seed));
    ASSERT_TRUE(vector);
    EXPECT_EQ(vector->publicKey(), kKey);
    EXPECT_EQ(vector->sign(QByteArray()).toHex(),
              "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
              "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
}

TEST(IdentityKey, openSslReadsTheKeysItWrites)
{
    for (int round = 0; round < 3; ++round) {
        const IdentityKey key = *IdentityKey::generate();
        const TestSigningKey read(key.toPem());
        EXPECT_EQ(read.publicKey(), key.publicKey());
        EXPECT_EQ(read.sign("message"), key.sign("message"));
        EXPECT_NE(IdentityKey::generate()->publicKey(), key.publicKey());
    }
}

TEST(IdentityKey, readsTheOtherLayoutsOfTheSameKey)
{
    const TestSigningKey reference;
    const QByteArray pem = reference.pem();
    const QByteArray seed = derOf(pem).sliced(kV1Prefix.size());
    // RFC 8410's v2 layout with the public key after the seed (OpenSSL 3.0 reads no v2 key).
    const QByteArray v2 = pemOf(kV2Prefix + seed + kPublicKeyTag + reference.publicKey());
    for (const QByteArray &text :
         {v2, QByteArray(pem).replace("\n", "\r\n"), "\n  \t" + pem + "\n\n ", pem.chopped(1)}) {
        const std::optional<IdentityKey> key = IdentityKey::fromPem(text);
        ASSERT_TRUE(key) << text.constData();
        EXPECT_EQ(key->publicKey(), reference.publicKey());
        EXPECT_EQ(key->toPem(), pem);
    }
}

TEST(IdentityKey, refusesAnythingButOneEd25519Key)
{
    const TestSigningKey reference;
    const QByteArray pem = reference.pem();
    const QByteArray der = derOf(pem);
    const QByteArray seed = der.sliced(kV1Prefix.size());
    const QByteArray otherPublicKey = IdentityKey::generate()->publicKey();
    const QByteArray body = pem.split('\n').value(1);
    ASSERT_TRUE(IdentityKey::fromPem(pemOf(der)));
    const QList<QByteArray> refused{
        pemOf(QByteArray(der).replace(kV1Prefix, QByteArray::fromHex("302e020100300506032b656e04220420"))), // X25519
        pemOf(der + '\0'),
        pemOf(der.chopped(1)),
        pemOf(kV2Prefix + seed + kPublicKeyTag + otherPublicKey),
        pemOf(kV2Prefix + seed + kPublicKeyTag + reference.publicKey() + '\0'),
        pemOf(kV2Prefix + seed),
        pemOf(kV1Prefix + seed + kPublicKeyTag + reference.publicKey()),
        QByteArray(pem).replace(body, body.left(10) + "*" + body.mid(10)),
        QByteArray(pem).replace(body, body.left(32) + " " + body.mid(32)),
        QByteArray(pem).replace(body, body.chopped(4)),
        QByteArray(pem).replace(body, QByteArray()),
        pemOf(der, "ENCRYPTED PRIVATE KEY"),
        pemOf(der, "ED25519 PRIVATE KEY"),
        QByteArray(pem).replace("END PRIVATE", "END PUBLIC"),
        "Key:\n" + pem,
        pem + "more\n",
        pem + pem,
        QByteArray(),
    };
    for (const QByteArray &text : refused)
        EXPECT_FALSE(IdentityKey::fromPem(text)) << text.constData();
}

mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

TEST(IdentityKeyFile, isMadeOnceWithModeSixHundredAndNeverLogged)
{
    QTemporaryDir dir;
    LogCapture logs;
    const QString path = identityKeyPath(dir.filePath("pellow/prefs.json"));
    EXPECT_EQ(path, dir.filePath("pellow/peer-identity.key"));
    const std::optional<LoadedIdentityKey> first = loadOrCreateIdentityKey(path);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isNew);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_FALSE(QFile::exists(path + ".new"));
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "No identity key yet: made a new one"));

    const std::optional<LoadedIdentityKey> again = loadOrCreateIdentityKey(path);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->isNew);
    EXPECT_EQ(again->key.publicKey(), first->key.publicKey());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pem = file.readAll();
    EXPECT_TRUE(pem.startsWith("-----BEGIN PRIVATE KEY-----"));
    const QByteArray secret = pem.split('\n').value(1);
    for (const QString &line : logs.messages(kNet))
        EXPECT_FALSE(line.contains(QString::fromLatin1(secret))) << line.toStdString();
}

TEST(IdentityKeyFile, anUnreadableFileIsReplacedWithAnErrorLine)
{
    for (const QByteArray &damage :
         {QByteArray("-----BEGIN PRIVATE KEY-----\nnonsense\n"), QByteArray(), QByteArray(20000, 'x')}) {
        QTemporaryDir dir;
        LogCapture logs;
        const QString path = dir.filePath("peer-identity.key");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damage);
        file.close();
        const std::optional<LoadedIdentityKey> loaded = loadOrCreateIdentityKey(path);
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(loaded->isNew);
        EXPECT_TRUE(logs.contains(kNet, log::Level::Error,
                                  "Identity key unreadable: made a new one; the peer must be confirmed again"));
        EXPECT_EQ(loadOrCreateIdentityKey(path)->key.publicKey(), loaded->key.publicKey());
        EXPECT_EQ(modeOf(path), 0600u);
    }
}

} // namespace
