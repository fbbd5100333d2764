#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pellow {

// The files an installation of Pellow put under its prefix, as the install
// step lists them in <prefix>/share/pellow/installed-files (one path a line,
// relative to the prefix).
struct InstalledFiles {
    static inline const QString kListName = QStringLiteral("pellow/installed-files");

    // A listed entry that is not Pellow's to move, and why.
    struct Skipped {
        QString entry;
        QString reason;
    };

    QString prefix;
    // Absolute paths of the listed entries that are regular files under the
    // prefix, reached through real folders only: nothing else ever moves.
    QStringList paths;
    // Every other listed entry that exists (one already gone is not told).
    QList<Skipped> skipped;

    // For the program at executablePath in <prefix>/bin; nothing when it does
    // not run from an installation (a build tree) or the list is unreadable.
    static std::optional<InstalledFiles> of(const QString &executablePath);
};

} // namespace pellow
