// The real updater on Qt's clock, downloading through the download module
// as application mode does, for the fault suite's update servers: checks the
// feed, downloads what it offers, and prints where it ended as one JSON line.
//   update_probe FEED_URL PUBLIC_KEY_BASE64 CURRENT_VERSION DOWNLOAD_FOLDER
#include "app/update/AppUpdater.h"
#include "core/Preferences.h"
#include "core/QtClock.h"
#include "platform/linux/http/HttpModuleFetch.h"
#include "support/RecordingUrlOpener.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

using namespace pellow;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name counts as the first argument, so four parameters make a size of 5. A
    // wrong count ends with status 64 before anything is built, leaving standard output without a
    // JSON line.
    if (args.size() != 5) {
        std::fputs("usage: update_probe FEED_URL PUBLIC_KEY_BASE64 CURRENT_VERSION DOWNLOAD_FOLDER\n", stderr);
        return 64;
    }
    // The preferences live in a folder that is removed when main returns, so no run sees the
    // settings of an earlier one.
    QTemporaryDir scratch;
    Preferences preferences(scratch.filePath(QStringLiteral("prefs.json")));
    // Set before the updater is built, so that the explicit check below is the one this run is
    // about.
    preferences.setValue(AppUpdater::automaticChecksKey, false);
    QtClock clock(&app);
    HttpModuleFetch fetch(clock, QStringLiteral("Pellow-probe"), {PELLOW_HTTP_MODULE_FOLDER});
    test::RecordingUrlOpener opener;
    AppUpdater updater(clock, preferences, fetch, opener,
                       {QUrl(args[1]), QByteArray::fromBase64(args[2].toLatin1()), args[3], args[4]});
    QElapsedTimer elapsed;
    QObject::connect(&updater, &AppUpdater::stateChanged, [&](const UpdateState &state) {
        if (state.phase == UpdatePhase::updateAvailable) {
            // Queued, so the download starts from the event loop after this signal handler has
            // returned, not inside the updater's own state change. The release is captured by
            // copy, because the state is only a reference passed to the handler.
            QMetaObject::invokeMethod(
                &updater, [&updater, release = state.release] { updater.download(release); }, Qt::QueuedConnection);
            return;
        }
        // These two phases are still under way. Whatever other phase arrives, success or failure,
        // counts as the end and is printed.
        if (state.phase == UpdatePhase::checking || state.phase == UpdatePhase::downloading)
            return;
        // Hidden files are listed too, so a leftover under a dot name would show up. The time is
        // in seconds: 2500 ms prints as 2.5.
        const QJsonObject end{
            {"phase", int(state.phase)},
            {"detail", state.detail},
            {"offered", state.release.version},
            {"seconds", elapsed.elapsed() / 1000.0},
            {"opened", opener.opened.size()},
            {"files", QJsonArray::fromStringList(QDir(args[4]).entryList(QDir::Files | QDir::Hidden))}};
        std::puts(QJsonDocument(end).toJson(QJsonDocument::Compact).constData());
        app.quit();
    });
    elapsed.start();
    updater.checkForUpdates();
    return app.exec();
}
