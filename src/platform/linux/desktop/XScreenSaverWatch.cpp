/*
 * Keeps a watch process running and turns its output lines into lockChanged() signals. While
 * locked, a repeating timer starts a second, short process as a probe. An unlock line, a failed
 * probe or the end of the watch cancels the timer, and the last two also emit gone().
 */
#include "platform/linux/desktop/XScreenSaverWatch.h"

namespace pellow {

namespace {
constexpr Clock::Seconds kCheckInterval{5};
} // namespace

XScreenSaverWatch::XScreenSaverWatch(QString program, Clock &clock, QObject *parent)
    : QObject(parent), program_(std::move(program)), clock_(clock)
{
    for (QProcess *process : {&watch_, &check_}) {
        process->setStandardErrorFile(QProcess::nullDevice());
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // A process that never started emits no finished(), so this case is handled here; a
            // crash arrives through finished().
            if (error == QProcess::FailedToStart) {
                stopChecking();
                Q_EMIT gone();
            }
        });
    }
    connect(&watch_, &QProcess::readyReadStandardOutput, this, &XScreenSaverWatch::readLines);
    connect(&watch_, &QProcess::finished, this, [this] {
        // Lines still buffered are delivered first, so that no lock change follows gone().
        readLines();
        stopChecking();
        Q_EMIT gone();
    });
    check_.setStandardOutputFile(QProcess::nullDevice());
    // "-time" fails when no xscreensaver runs on the display.
    connect(&check_, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        // A null checks_ means the lock ended while the probe ran, so its result no longer
        // matters.
        if (status == QProcess::NormalExit && exitCode != 0 && !checks_.isNull()) {
            stopChecking();
            Q_EMIT gone();
        }
    });
}

XScreenSaverWatch::~XScreenSaverWatch()
{
    stopChecking();
    for (QProcess *process : {&watch_, &check_}) {
        // Disconnected before the kill, or the handlers would run and emit gone() during
        // destruction.
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
    }
}

void XScreenSaverWatch::start()
{
    if (program_.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY") || watch_.state() != QProcess::NotRunning)
        return;
    watch_.start(program_, {QStringLiteral("-watch")}, QIODevice::ReadOnly);
}

void XScreenSaverWatch::readLines()
{
    // Lines are "BLANK <date>", "LOCK <date>", "UNBLANK <date>", "RUN <n>", "THROTTLE" ...
    while (watch_.canReadLine()) {
        // Only the first word counts: "LOCK Tue May 5" gives "LOCK". A line without its newline
        // yet stays buffered.
        const QByteArray word = watch_.readLine().trimmed().split(' ').constFirst();
        if (word == "LOCK") {
            if (checks_.isNull())
                checks_ = clock_.scheduleRepeating(kCheckInterval, [this] { checkAlive(); });
            Q_EMIT lockChanged(true);
        } else if (word == "UNBLANK") {
            stopChecking();
            Q_EMIT lockChanged(false);
        }
    }
}

void XScreenSaverWatch::checkAlive()
{
    // A probe that outlasts the interval is left to finish, and this round is skipped.
    if (check_.state() == QProcess::NotRunning)
        check_.start(program_, {QStringLiteral("-time")}, QIODevice::ReadOnly);
}

void XScreenSaverWatch::stopChecking()
{
    cancelAndForget(checks_);
}

} // namespace pellow
