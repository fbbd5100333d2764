/*
 * Supplies what the page tests share: HTTP that waits for the test, a feed body, a drawn icon and
 * the updater that uses them. makeUpdater() gives the updater the fixture's held fetch, so a check
 * stays running until the test calls answer(), for example with a body from feedOffering(). The
 * completion runs inside that call, so its direct effects can be checked on the next line.
 */
#include "UiTestSupport.h"

#include <QPainter>
#include <QPainterPath>

namespace pellow::test {

std::unique_ptr<HttpTransfer> HeldHttpFetch::get(const QUrl &url, Clock::Seconds, Clock::Seconds, qint64,
                                                 Completion completion)
{
    requests.append(url);
    // There is one slot: a second GET replaces the completion of the first, which can then no
    // longer be answered.
    pending = std::move(completion);
    return std::make_unique<HttpTransfer>();
}

void HeldHttpFetch::answer(const QByteArray &body)
{
    // Moved out before it runs, so that a GET started from within the completion can fill the slot
    // without destroying the function that is running. Each answer uses up the held completion and
    // needs a new GET before the next.
    Completion completion = std::move(pending);
    completion(HttpResponse{HttpResponse::Outcome::ok, body, {}});
}

QByteArray feedOffering(const char *shortVersion)
{
    return QByteArray(
               "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
               "<sparkle:version>") +
           shortVersion + "</sparkle:version><sparkle:shortVersionString>" + shortVersion +
           "</sparkle:shortVersionString><description><![CDATA[<ul><li>Faster switching.</li>"
           "<li>Fewer dropped keystrokes after a wake.</li></ul><p><a href=\"https://example.org/notes\">All notes</a> "
           "<a href=\"file:///etc/passwd\">a local file</a></p>]]></description>"
           "<enclosure url=\"https://updates.example.org/pellow_" +
           shortVersion + "_amd64.deb\" length=\"1000\" sparkle:edSignature=\"" + QByteArray(64, 's').toBase64() +
           "\"/></item></channel></rss>";
}

QIcon testAppIcon()
{
    QPixmap pixmap(128, 128);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 128);
    fill.setColorAt(0, QColor(0x5b, 0x8d, 0xef));
    fill.setColorAt(1, QColor(0x2f, 0x4f, 0xb5));
    QPainterPath tile;
    tile.addRoundedRect(QRectF(4, 4, 120, 120), 28, 28);
    painter.fillPath(tile, fill);
    painter.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(44, 64), 22, 22);
    painter.drawEllipse(QPointF(84, 64), 22, 22);
    return QIcon(pixmap);
}

void UpdaterForPages::makeUpdater(bool withFeed)
{
    // Set before the updater is made, so the setting is in place whenever the updater reads it.
    preferences.setValue(AppUpdater::automaticChecksKey, false);
    const QUrl feed = withFeed ? QUrl(QStringLiteral("https://updates.example.org/appcast.xml")) : QUrl();
    // Downloads go below the fixture's temporary directory, which is removed with the fixture.
    updater = std::make_unique<AppUpdater>(clock, preferences, http, opener,
                                           AppUpdater::Settings{feed, QByteArray(32, 'k'), QStringLiteral("0.1.0"),
                                                                dir.filePath(QStringLiteral("Downloads"))});
}

} // namespace pellow::test
