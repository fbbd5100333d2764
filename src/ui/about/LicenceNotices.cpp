#include "ui/about/LicenceNotices.h"

#include <QDir>
#include <QFile>

namespace pellow::ui {

namespace {

// A copyright file is a few kilobytes to a few hundred; anything past this is not one.
constexpr qint64 kMaxNoticeBytes = 2 * 1024 * 1024;

// The text is empty when no file could be opened or the file is blank; the path is set either way,
// for the message.
struct Notice {
    QString path;
    QString text;
};

Notice installedNotice(const QDir &root, const LinkedLibrary &library)
{
    // The first package whose file opens wins: libqt6core6t64 is tried only when libqt6core6 has
    // no readable file.
    for (const QString &package : library.packages) {
        QFile file(root.filePath(package + QStringLiteral("/copyright")));
        if (file.open(QIODevice::ReadOnly))
            return {file.fileName(), QString::fromUtf8(file.read(kMaxNoticeBytes)).trimmed()};
    }
    // Names the first package's path; value(0) gives an empty string rather than failing when the
    // list is empty.
    return {root.filePath(library.packages.value(0) + QStringLiteral("/copyright")), {}};
}

} // namespace

QList<LinkedLibrary> linkedLibraries()
{
    return {
        {QStringLiteral("Qt 6 (Core, GUI, Widgets, Network, D-Bus)"),
         {QStringLiteral("libqt6core6"), QStringLiteral("libqt6core6t64")},
         QStringLiteral("© The Qt Company Ltd. and others, under the GNU LGPL 3 or the GNU GPL 2.")},
        {QStringLiteral("Avahi"),
         {QStringLiteral("libavahi-client3")},
         QStringLiteral("© the Avahi developers, under the GNU LGPL 2.1 or later.")},
        {QStringLiteral("libsystemd"),
         {QStringLiteral("libsystemd0")},
         QStringLiteral("© the systemd developers, under the GNU LGPL 2.1 or later.")},
        {QStringLiteral("libsodium"),
         {QStringLiteral("libsodium23")},
         QStringLiteral("© Frank Denis, under the ISC License.")},
    };
}

QString licenceNotices(const QString &docRoot, const QList<LinkedLibrary> &libraries)
{
    const QDir root(docRoot);
    QStringList sections;
    for (const LinkedLibrary &library : libraries) {
        const Notice notice = installedNotice(root, library);
        // The arg() overload with several arguments replaces them in one pass, so a "%1" inside a
        // notice's own text stays as it is.
        if (notice.text.isEmpty())
            sections.append(QStringLiteral("%1: %2 (Its notice is not installed at %3.)")
                                .arg(library.name, library.summary, notice.path));
        else
            sections.append(QStringLiteral("%1\n%2\n\n%3").arg(library.name, notice.path, notice.text));
    }
    return sections.join(QStringLiteral("\n\n\n"));
}

} // namespace pellow::ui
