// Drives AvahiServiceDiscovery from tab-separated commands on standard input
// and prints what it reports, one tab-separated line per event:
//   publish NAME PORT [KEY=HEX]...   unpublish   browse   stopbrowse
// Runs inside a test network namespace, against that namespace's daemon.
#include "core/Log.h"
#include "core/QtClock.h"
#include "platform/linux/avahi/AvahiServiceDiscovery.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

using namespace pellow;

namespace {

// The flush is needed because stdout is fully buffered when it is a pipe, and the reader waits for
// single lines.
void emitLine(const QStringList &fields)
{
    std::fputs(fields.join(QLatin1Char('\t')).toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A missing record prints as "-" and an empty one as an empty field, so the two can be told apart.
// Values are written in hex because raw bytes could contain the tabs, newlines or semicolons that
// separate the output: id with the value AB becomes id=4142.
QString txtText(const std::optional<QMap<QString, QByteArray>> &txt)
{
    if (!txt)
        return QStringLiteral("-");
    QStringList pairs;
    for (auto it = txt->cbegin(); it != txt->cend(); ++it)
        pairs.append(it.key() + QLatin1Char('=') + QString::fromLatin1(it.value().toHex()));
    return pairs.join(QLatin1Char(';'));
}

void run(AvahiServiceDiscovery &discovery, const QStringList &command)
{
    // value() gives an empty string for a missing field, so a short command cannot read past the
    // end. An unknown verb does nothing.
    const QString verb = command.value(0);
    if (verb == QLatin1String("publish")) {
        QMap<QString, QByteArray> txt;
        // The pairs start at index 3, after the verb, name and port. The first '=' splits each
        // one, so id=4142 gives the key id and the bytes AB.
        for (const QString &pair : command.mid(3))
            txt.insert(pair.section(QLatin1Char('='), 0, 0),
                       QByteArray::fromHex(pair.section(QLatin1Char('='), 1).toLatin1()));
        discovery.publish(command.value(1), quint16(command.value(2).toUInt()), txt);
    } else if (verb == QLatin1String("unpublish")) {
        discovery.unpublish();
    } else if (verb == QLatin1String("browse")) {
        discovery.startBrowsing();
    } else if (verb == QLatin1String("stopbrowse")) {
        discovery.stopBrowsing();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    log::installHandler();
    // The observer is set before the discovery exists, so what that logs from its construction on
    // can appear among the events.
    log::setObserver([](const log::Entry &entry) { emitLine({QStringLiteral("log"), entry.category, entry.message}); });

    QtClock clock(&app);
    AvahiServiceDiscovery discovery(clock);
    // The handlers are connected before any command is read, so no event caused by a command goes
    // unprinted.
    QObject::connect(&discovery, &ServiceDiscovery::published, [](const QString &name) {
        emitLine({QStringLiteral("published"), name});
    });
    QObject::connect(&discovery, &ServiceDiscovery::publishFailed, [](const QString &error) {
        emitLine({QStringLiteral("publishFailed"), error});
    });
    QObject::connect(&discovery, &ServiceDiscovery::serviceFound, [](const QString &name) {
        emitLine({QStringLiteral("found"), name});
    });
    QObject::connect(&discovery, &ServiceDiscovery::serviceResolved, [](const ResolvedService &service) {
        emitLine({QStringLiteral("resolved"), service.name, QString::number(service.port),
                  service.hosts.join(QLatin1Char(',')), txtText(service.txt)});
    });
    QObject::connect(&discovery, &ServiceDiscovery::serviceRemoved, [](const QString &name) {
        emitLine({QStringLiteral("removed"), name});
    });
    QObject::connect(&discovery, &ServiceDiscovery::unavailable, [](const QString &error) {
        emitLine({QStringLiteral("unavailable"), error});
    });

    // Holds the unfinished end of a command between reads, since a pipe does not keep line
    // boundaries.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero means that the other side has closed the pipe, which is how a probe is asked to
        // end. A closed pipe stays readable, so the notifier is switched off to keep it from
        // firing again.
        if (got <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, got);
        // Runs each complete line and keeps the rest: "browse\nunpub" runs browse and leaves
        // "unpub" for the next read.
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            run(discovery, QString::fromUtf8(pending.left(end)).split(QLatin1Char('\t')));
    });
    // Printed once everything is connected; startProbe waits for this line before it hands the
    // probe out.
    emitLine({QStringLiteral("ready")});
    return app.exec();
}
