#pragma once

#include "platform/HttpFetch.h"

#include <QObject>
#include <QPointer>

class QNetworkReply;

namespace pellow {

// One GET on a QNetworkReply, with its time-outs on the injected clock. The
// body is taken out of the reply as it comes, and the reply buffers at most
// kReadBufferBytes on its own, so memory stays within maxBytes and that.
class QtHttpTransfer final : public QObject, public HttpTransfer {
public:
    static constexpr qint64 kReadBufferBytes = 64 * 1024;

    QtHttpTransfer(QNetworkReply *reply, Clock &clock, Clock::Seconds idleTimeout, Clock::Seconds totalTimeout,
                   qint64 maxBytes, HttpFetch::Completion completion);
    ~QtHttpTransfer() override;

private:
    void armTimeout();
    void onProgress(qint64 received, qint64 total);
    void onReadyRead();
    void onFinished();
    void finish(const HttpResponse &response);
    void stop();

    // Owned by the manager too: gone if the manager goes first.
    QPointer<QNetworkReply> reply_;
    Clock &clock_;
    Clock::Seconds idleTimeout_;
    qint64 maxBytes_;
    HttpFetch::Completion completion_;
    QByteArray body_;
    ScheduledTask timeout_;
    ScheduledTask deadline_;
};

} // namespace pellow
