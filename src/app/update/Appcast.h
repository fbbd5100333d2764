#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace pellow {

// One release of an appcast: an RSS item with the sparkle-namespace version
// fields and an enclosure that carries the file's address, length and
// Ed25519 signature.
struct AppcastItem {
    QString version;      // compared with the running version
    QString shortVersion; // shown to the user; the version when the item has none
    QString title;
    QString releaseNotes; // the item's description: HTML or plain text
    QUrl url;
    qint64 length = 0;
    QByteArray signature; // raw, 64 bytes

    bool operator==(const AppcastItem &) const = default;
};

// The largest release file Pellow accepts; a download is held in memory until verified.
inline constexpr qint64 kMaxReleaseBytes = 256 * 1024 * 1024;

struct AppcastReading {
    // The usable releases, in feed order.
    QList<AppcastItem> items;
    // Why the feed cannot be used; empty when it can.
    QString error;
};

// Reads a feed; relative enclosure addresses are taken from feedUrl. An item
// without a version (or with a control character in one), an http(s)
// enclosure, a length up to kMaxReleaseBytes or a signature, or one for
// another system than Linux, is left out; a feed
// left with no item cannot be used.
AppcastReading readAppcast(const QByteArray &xml, const QUrl &feedUrl);

// The item with the highest version; the first of equals.
std::optional<AppcastItem> newestItem(const QList<AppcastItem> &items);

} // namespace pellow
