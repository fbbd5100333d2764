#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pellow {

// The files an installation of Pellow put under its prefix, as the install
// step lists them in <prefix>/share/pellow/installed-files (one path a line,
// relative to the prefix).
struct InstalledFiles {
    static inline const QString kListName = QStringLiteral("pellow/installed-files");

    QString prefix;
    // Absolute paths of the listed files that exist.
    QStringList paths;

    // For the program at executablePath in <prefix>/bin; nothing when it does
    // not run from an installation (a build tree) or the list is unreadable.
    static std::optional<InstalledFiles> of(const QString &executablePath);
};

} // namespace pellow
