/*
 * Gathers one reply's body in memory under a size limit and two timers, and reports one outcome.
 * The reply's signals and both timers end in finish(), which shuts everything down before it calls
 * the completion. Destruction runs stop() alone, so dropping a transfer cancels it silently.
 */
#include "platform/linux/http/QtHttpTransfer.h"

#include <QNetworkReply>

namespace pellow {

namespace {

bool isSuccessStatus(int status)
{
    return status >= 200 && status < 300;
}

} // namespace

QtHttpTransfer::QtHttpTransfer(QNetworkReply *reply, Clock &clock, Clock::Seconds idleTimeout,
                               Clock::Seconds totalTimeout, qint64 maxBytes, HttpFetch::Completion completion)
    : reply_(reply), clock_(clock), idleTimeout_(idleTimeout), maxBytes_(maxBytes), completion_(std::move(completion))
{
    reply_->setReadBufferSize(kReadBufferBytes);
    connect(reply_, &QNetworkReply::downloadProgress, this, &QtHttpTransfer::onProgress);
    connect(reply_, &QNetworkReply::readyRead, this, &QtHttpTransfer::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &QtHttpTransfer::onFinished);
    armTimeout();
    // A server that trickles a byte now and then never lets the idle time-out pass.
    deadline_ = clock_.schedule(totalTimeout, [this] { finish(HttpResponse{HttpResponse::Outcome::tooSlow, {}, {}}); });
}

QtHttpTransfer::~QtHttpTransfer()
{
    stop();
}

void QtHttpTransfer::armTimeout()
{
    timeout_.cancel();
    timeout_ = clock_.schedule(idleTimeout_, [this] { finish(HttpResponse{HttpResponse::Outcome::timedOut, {}, {}}); });
}

void QtHttpTransfer::onProgress(qint64 received, qint64 total)
{
    // total is -1 while the length is unknown, which leaves the decision to received. A declared
    // length over the limit ends the transfer early.
    if (received > maxBytes_ || total > maxBytes_) {
        finish(HttpResponse{HttpResponse::Outcome::tooLarge, {}, {}});
        return;
    }
    armTimeout();
}

void QtHttpTransfer::onReadyRead()
{
    // Checked before reading, so body_ stays within the limit: with maxBytes_ 100 and 90 bytes
    // held, 10 waiting bytes pass and 11 fail.
    if (body_.size() + reply_->bytesAvailable() > maxBytes_) {
        finish(HttpResponse{HttpResponse::Outcome::tooLarge, {}, {}});
        return;
    }
    body_.append(reply_->readAll());
}

void QtHttpTransfer::onFinished()
{
    if (reply_->error() != QNetworkReply::NoError) {
        finish(HttpResponse{HttpResponse::Outcome::failed, {}, reply_->errorString()});
        return;
    }
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt already reports 4xx and 5xx as errors above; this catches the rest, such as 304, or a
    // missing status, which toInt() makes 0.
    if (!isSuccessStatus(status)) {
        const QString reason = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        finish(HttpResponse{HttpResponse::Outcome::failed, {}, QStringLiteral("HTTP %1 %2").arg(status).arg(reason)});
        return;
    }
    // The last bytes may still sit in the reply's buffer, so they face the same limit.
    if (body_.size() + reply_->bytesAvailable() > maxBytes_) {
        finish(HttpResponse{HttpResponse::Outcome::tooLarge, {}, {}});
        return;
    }
    body_.append(reply_->readAll());
    finish(HttpResponse{HttpResponse::Outcome::ok, std::move(body_), {}});
}

void QtHttpTransfer::finish(const HttpResponse &response)
{
    // A local keeps the callable alive if it destroys this transfer while running.
    HttpFetch::Completion done = std::move(completion_);
    stop();
    // The completion may destroy this transfer: nothing touches it afterwards.
    if (done)
        done(response);
}

void QtHttpTransfer::stop()
{
    cancelAndForget(timeout_);
    cancelAndForget(deadline_);
    if (!reply_)
        return;
    // abort() emits finished() at once, which would re-enter onFinished() if still connected.
    disconnect(reply_, nullptr, this, nullptr);
    reply_->abort();
    // Deferred because stop() may run inside one of the reply's own signals.
    reply_->deleteLater();
    reply_ = nullptr;
}

} // namespace pellow
