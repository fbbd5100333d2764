#include "peer/trust/TrustWire.h"
#include "core/Ed25519.h"
#include "peer/trust/IdentityKey.h"
#include "peer/trust/IdentityKeyFile.h"
#include "support/LogCapture.h"

#include <QFile>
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
