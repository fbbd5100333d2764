#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace pellow::buildinfo {

// The project's version ("0.1.0"), "?" when unknown.
QString shortVersion();
// The build number (the commit count when it was configured), "?" when unknown.
QString buildNumber();
// "v" + version + " (" + build number + ")", as the about page and the popover show it.
QString versionText();
QString versionText(const QString &shortVersion, const QString &buildNumber);

// The appcast address; empty when the package manager updates Pellow.
QUrl updateFeedUrl();
// The releases' raw Ed25519 public key; empty without a feed.
QByteArray updatePublicKey();
// The one help address of the about page.
QUrl helpUrl();

} // namespace pellow::buildinfo
