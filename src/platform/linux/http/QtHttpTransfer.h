#pragma once

#include "platform/HttpFetch.h"

#include <QObject>
#include <QPointer>

class QNetworkReply;

namespace pellow {

// One GET on a QNetworkReply, with the idle time-out on the injected clock.
class QtHttpTransfer final : public QObject, public HttpTransfer {
public:
    QtHttpTransfer(QNetworkReply *reply, Clock &clock, Clock::Seconds idleTimeout, qint64 maxBytes,
                   HttpFetch::Completion completion);
    ~QtHttpTransfer() override;

    // A transfer that fails with this error on the clock's next step.
    static std::unique_ptr<HttpTransfer> failed(Clock &clock, const QString &error, HttpFetch::Completion completion);

private:
    void armTimeout();
    void onProgress(qint64 received, qint64 total);
    void onFinished();
    void finish(const HttpResponse &response);
    void stop();

    // Owned by the manager too: gone if the manager goes first.
    QPointer<QNetworkReply> reply_;
    Clock &clock_;
    Clock::Seconds idleTimeout_;
    qint64 maxBytes_;
    HttpFetch::Completion completion_;
    ScheduledTask timeout_;
};

} // namespace pellow
