/*
 * Switches starting at login on and off through one desktop entry file. Registering writes the
 * complete entry with the executable quoted for its Exec line, and unregistering deletes it.
 * Nothing is cached: isEnabled() reads the file on each call, so a change made by another program,
 * such as Hidden=true, shows at once.
 */
#include "platform/linux/autostart/XdgAutostart.h"

#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pellow {

namespace {

// Quoting of an Exec argument in a desktop entry: reserved characters make a
// quoted argument, in which '"', '`', '$' and '\' are escaped; '%' is doubled.
QString quoteExecArgument(const QString &arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString escaped = arg;
    // '%' is not in the reserved set, so /opt/50% becomes /opt/50%% and stays unquoted.
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    bool needsQuotes = false;
    for (QChar c : arg)
        needsQuotes = needsQuotes || reserved.contains(c);
    if (!needsQuotes)
        return escaped;
    QString quoted;
    for (QChar c : escaped) {
        // For example, a$b becomes a\$b in this loop and a\\$b after the doubling below; a literal
        // backslash ends up as four.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // In the file the escaping backslashes are themselves escaped once more.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

XdgAutostart::XdgAutostart(QString entryPath, QString executable)
    : entryPath_(std::move(entryPath)), executable_(std::move(executable))
{
}

QString XdgAutostart::defaultEntryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an unset one, so the path never depends on the
    // working directory.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/pellow.desktop");
}

bool XdgAutostart::isEnabled() const
{
    QFile file(entryPath_);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Each group header switches the flag, so a Hidden key in another group is passed over. An
        // entry without the key counts as enabled.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QStringLiteral("[Desktop Entry]");
        else if (inEntry && line.section(QLatin1Char('='), 0, 0).trimmed() == QStringLiteral("Hidden"))
            return line.section(QLatin1Char('='), 1).trimmed() != QStringLiteral("true");
    }
    return true;
}

std::optional<QString> XdgAutostart::registerItem()
{
    if (!QDir().mkpath(QFileInfo(entryPath_).absolutePath()))
        return QStringLiteral("Could not create the folder of %1").arg(entryPath_);
    // The whole file is replaced, which also drops a Hidden=true line and so enables a hidden
    // entry again.
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Pellow\n"
                              "Comment=Share Bluetooth input devices between two computers\n"
                              "Exec=%1\n"
                              "Icon=input-keyboard\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(quoteExecArgument(executable_));
    if (const std::optional<QString> failure = writeFileAtomically(entryPath_, entry.toUtf8()))
        return QStringLiteral("Could not write %1: %2").arg(entryPath_, *failure);
    return std::nullopt;
}

std::optional<QString> XdgAutostart::unregisterItem()
{
    QFile file(entryPath_);
    // An entry that does not exist is already unregistered, so that is no failure.
    if (file.exists() && !file.remove())
        return file.errorString();
    return std::nullopt;
}

} // namespace pellow
