/*
 * Converts the build's configured constants to Qt types. A missing version or build number is
 * shown as "?", while addresses and the key have no such substitute.
 */
#include "app/BuildInfo.h"

#include "app/BuildConfig.h"

namespace pellow::buildinfo {

namespace {

QString orQuestionMark(const char *value)
{
    return *value ? QString::fromUtf8(value) : QStringLiteral("?");
}

} // namespace

QString shortVersion()
{
    return orQuestionMark(buildconfig::kShortVersion);
}

QString buildNumber()
{
    return orQuestionMark(buildconfig::kBuildNumber);
}

QString versionText()
{
    return versionText(shortVersion(), buildNumber());
}

QString versionText(const QString &shortVersion, const QString &buildNumber)
{
    // This overload also takes values from callers, so it checks again: "0.1.0" with an empty
    // build number gives "v0.1.0 (?)".
    const auto shown = [](const QString &value) { return value.isEmpty() ? QStringLiteral("?") : value; };
    return QStringLiteral("v%1 (%2)").arg(shown(shortVersion), shown(buildNumber));
}

QUrl updateFeedUrl()
{
    // Strict parsing makes a malformed address an invalid URL instead of repairing it.
    return QUrl(QString::fromUtf8(buildconfig::kUpdateFeedUrl), QUrl::StrictMode);
}

QByteArray updatePublicKey()
{
    return QByteArray::fromBase64(buildconfig::kUpdatePublicKey);
}

QUrl helpUrl()
{
    return QUrl(QString::fromUtf8(buildconfig::kHelpUrl), QUrl::StrictMode);
}

} // namespace pellow::buildinfo
