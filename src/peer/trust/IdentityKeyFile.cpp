/*
 * Keeps the identity key in a file next to the preferences. loadOrCreateIdentityKey() reads and
 * parses that file, and when it is missing or unusable makes a new key and writes it in its place.
 * A failed write is logged but does not fail the call: the caller still gets the key, which then
 * exists only in memory.
 */
#include "peer/trust/IdentityKeyFile.h"

#include "core/Log.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellow {

namespace {

// A key file is a few hundred bytes; anything much larger is not ours.
constexpr qint64 kMaxFileSize = 16 * 1024;

std::optional<QByteArray> readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asking for one byte more than allowed tells a full file from an oversized one: 16,384 bytes
    // are accepted, 16,385 are refused.
    QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize)
        return std::nullopt;
    return bytes;
}

// Into a file of its own made with mode 0600, flushed, then renamed over the
// old one: a reader sees the old key or the whole new one.
std::optional<QString> writeAtomically(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot make its folder");
    const QByteArray target = QFile::encodeName(path);
    // In the same folder, so that the rename stays within one file system. A leftover of this name
    // from an interrupted write is removed first, since O_EXCL refuses an existing file.
    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    qsizetype written = 0;
    while (written < bytes.size()) {
        // A write may take only a part: if 100 of 119 bytes go out, the next pass starts at offset
        // 100 with 19 left.
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    const int error = errno;
    // Flushed before the rename, or a crash could leave the final name on a file whose contents
    // never reached the disk.
    const bool whole = written == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!whole || ::rename(temporary.constData(), target.constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(whole ? errno : error));
        ::unlink(temporary.constData());
        return reason;
    }
    return std::nullopt;
}

} // namespace

QString identityKeyPath(const QString &preferencesFile)
{
    return QFileInfo(preferencesFile).absolutePath() + QStringLiteral("/peer-identity.key");
}

std::optional<LoadedIdentityKey> loadOrCreateIdentityKey(const QString &path)
{
    const bool exists = QFileInfo::exists(path);
    if (exists) {
        // An unreadable or oversized file, bad PEM text and a key of another type all fall through
        // to making a new key.
        if (const std::optional<QByteArray> pem = readSmallFile(path))
            if (std::optional<IdentityKey> key = IdentityKey::fromPem(*pem))
                return LoadedIdentityKey{*key, false};
    }
    std::optional<IdentityKey> key = IdentityKey::generate();
    if (!key) {
        log::error(log::NetworkService, "Could not make an identity key");
        return std::nullopt;
    }
    if (exists)
        log::error(log::NetworkService, "Identity key unreadable: made a new one; the peer must be confirmed again");
    else
        log::info(log::NetworkService, "No identity key yet: made a new one");
    if (const std::optional<QString> failure = writeAtomically(path, key->toPem()))
        log::error(log::NetworkService, "Could not write the identity key: %{public}s", *failure);
    // True marks a key made just now, whether or not it reached the disk.
    return LoadedIdentityKey{*key, true};
}

} // namespace pellow
