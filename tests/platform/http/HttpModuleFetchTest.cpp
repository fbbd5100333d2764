/*
 * Checks how HttpModuleFetch gets hold of its download module: one test fetches through the module
 * from the build tree, the other points at folders where none can be loaded. Both collect
 * completions in a list and drive a VirtualClock by hand, since responses arrive when the clock's
 * pending work runs. Only the successful fetch needs the loopback server.
 */
#include "platform/linux/http/HttpModuleFetch.h"
#include "core/VirtualClock.h"
#include "support/CaseName.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackHttpServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pellow;
using namespace pellow::test;
using namespace std::chrono_literals;

namespace {

const QString kModuleFile = QStringLiteral("libpellow-http.so");

// Looks for the file name in the kernel's list of this process's mappings, so it sees the library
// whoever loaded it. An unreadable list counts as not mapped.
bool moduleMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(kModuleFile.toUtf8());
}

struct LoadCase {
    const char *name;
    // Written under the module's name in the folder; none when empty.
    QByteArray content;
    const char *reason;
};

class HttpModuleFetchLoad : public testing::TestWithParam<LoadCase> {};

} // namespace

// The real module from the build tree, against the loopback server: it is
// loaded at the first GET, which then goes through it.
TEST(HttpModuleFetch, theModuleIsLoadedAtTheFirstGetAndAnswers)
{
    VirtualClock clock;
    LoopbackHttpServer server;
    server.serve(QStringLiteral("/feed.xml"), {200, "feed bytes"});
    HttpModuleFetch fetch(clock, QStringLiteral("Pellow/2.0"), {PELLOW_HTTP_MODULE_FOLDER});
    // Constructing the fetch must not load anything. The check covers the whole process, so it
    // holds only while nothing else here has the module mapped.
    EXPECT_FALSE(moduleMapped());

    QList<HttpResponse> responses;
    const auto transfer = fetch.get(server.url(QStringLiteral("/feed.xml")), 30s, 300s, 1024,
                                    [&](const HttpResponse &response) { responses.append(response); });
    // The load happens inside get itself, before the event loop or the clock has run.
    EXPECT_TRUE(moduleMapped());
    ASSERT_TRUE(waitFor([&] {
        clock.runPending();
        return !responses.isEmpty();
    }));
    EXPECT_EQ(responses.first().outcome, HttpResponse::Outcome::ok);
    EXPECT_EQ(responses.first().body, "feed bytes");
    EXPECT_EQ(server.userAgents, QStringList{QStringLiteral("Pellow/2.0")});
}

// Without a loadable module a GET fails with the reason, on the clock's next
// step like any other failure, and each later GET tries again.
TEST_P(HttpModuleFetchLoad, failsWithTheReasonNeverFromInsideTheCall)
{
    const LoadCase &c = GetParam();
    QTemporaryDir folder;
    if (!c.content.isEmpty()) {
        // The file is closed at the end of this block, so its bytes are written out before the
        // fetch tries to load it.
        QFile junk(folder.filePath(kModuleFile));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(c.content);
    }
    VirtualClock clock;
    HttpModuleFetch fetch(clock, QStringLiteral("Pellow/2.0"), {folder.path().toStdString()});
    for (int attempt = 0; attempt < 2; ++attempt) {
        QList<HttpResponse> responses;
        const auto transfer = fetch.get(QUrl(QStringLiteral("http://127.0.0.1:9/feed.xml")), 30s, 300s, 1024,
                                        [&](const HttpResponse &response) { responses.append(response); });
        EXPECT_TRUE(responses.isEmpty());
        clock.runPending();
        ASSERT_EQ(responses.size(), 1);
        const QString error = responses.first().error;
        EXPECT_EQ(responses.first().outcome, HttpResponse::Outcome::failed);
        EXPECT_TRUE(error.startsWith(QStringLiteral("The download module could not be loaded: ") + folder.path() +
                                     QLatin1Char('/') + kModuleFile))
            << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
    }
}

// "not a library" is 13 bytes, less than an ELF header, hence "file too short"; with empty content
// no file is written at all.
INSTANTIATE_TEST_SUITE_P(Folders, HttpModuleFetchLoad,
                         testing::Values(LoadCase{"noModule", {}, "No such file"},
                                         LoadCase{"notALibrary", "not a library", "file too short"}),
                         CaseName());
