/*
 * Rebuilds the signed text from a download and its feed entry and checks the signature against it.
 */
#include "app/update/ReleaseVerification.h"

#include "core/Ed25519.h"

#include <QCryptographicHash>

namespace pellow {

QByteArray releaseStatement(const QString &version, const QString &shortVersion, const QByteArray &file)
{
    // Line breaks separate the fields, so neither version may contain one; readAppcast leaves out
    // items with control characters there.
    return "Pellow release\nversion=" + version.toUtf8() + "\nshortVersion=" + shortVersion.toUtf8() +
           "\nlength=" + QByteArray::number(file.size()) +
           "\nsha256=" + QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex() + "\n";
}

std::optional<QString> releaseFileProblem(const QByteArray &file, const AppcastItem &item, const QByteArray &publicKey)
{
    // Comparing lengths first spares hashing a truncated download and gives a clearer message than
    // a failed signature.
    if (file.size() != item.length)
        return QStringLiteral("The download is %1 bytes long, the update feed says %2.")
            .arg(file.size())
            .arg(item.length);
    if (!verifyEd25519(releaseStatement(item.version, item.shortVersion, file), item.signature, publicKey))
        return QStringLiteral("The download's signature does not match Pellow's release key for version %1.")
            .arg(item.shortVersion);
    return std::nullopt;
}

} // namespace pellow
