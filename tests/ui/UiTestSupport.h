#pragma once

#include "app/update/AppUpdater.h"
#include "core/Preferences.h"
#include "core/VirtualClock.h"
#include "support/RecordingUrlOpener.h"

#include <QIcon>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pellow::test {

// Holds every GET until the test answers it.
struct HeldHttpFetch : HttpFetch {
    std::unique_ptr<HttpTransfer> get(const QUrl &url, Clock::Seconds, Clock::Seconds, qint64,
                                      Completion completion) override;
    // Answers the latest request.
    void answer(const QByteArray &body);

    QList<QUrl> requests;
    Completion pending;
};

// A feed whose one release is newer than the updater's version.
QByteArray feedOffering(const char *shortVersion);

// The icon pages show, drawn for the tests.
QIcon testAppIcon();

// An updater on held HTTP, with or without a feed, and no scheduled checks.
class UpdaterForPages : public testing::Test {
protected:
    void makeUpdater(bool withFeed);

    VirtualClock clock;
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("prefs.json"))};
    HeldHttpFetch http;
    RecordingUrlOpener opener;
    std::unique_ptr<AppUpdater> updater;
};

} // namespace pellow::test
