#include "ReleaseVerification.h"

#include "Ed25519.h"

namespace pellow {

std::optional<QString> releaseFileProblem(const QByteArray &file, const AppcastItem &item,
                                          const QByteArray &publicKey)
{
    if (file.size() != item.length)
        return QStringLiteral("The download is %1 bytes long, the update feed says %2.")
            .arg(file.size())
            .arg(item.length);
    if (!verifyEd25519(file, item.signature, publicKey))
        return QStringLiteral("The download's signature does not match Pellow's release key.");
    return std::nullopt;
}

} // namespace pellow
