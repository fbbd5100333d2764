#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace pellow::ui {

// A library Pellow links, with the Debian packages that may install its
// copyright file and the line shown when none of them is there.
struct LinkedLibrary {
    QString name;
    QStringList packages;
    QString summary;
};

QList<LinkedLibrary> linkedLibraries();

// Where Debian installs each package's copyright file.
inline constexpr char kDebianDocRoot[] = "/usr/share/doc";

// The licence notices of the libraries, read from docRoot/<package>/copyright
// as the system installed them, one after another; a library whose file is
// missing gets its summary line instead.
QString licenceNotices(const QString &docRoot, const QList<LinkedLibrary> &libraries = linkedLibraries());

} // namespace pellow::ui
