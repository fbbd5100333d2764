#include "XScreenSaverWatch.h"

namespace pellow {

XScreenSaverWatch::XScreenSaverWatch(QString program, QObject *parent) : QObject(parent), program_(std::move(program))
{
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardErrorFile(QProcess::nullDevice());
    connect(&process_, &QProcess::readyReadStandardOutput, this, &XScreenSaverWatch::readLines);
    connect(&process_, &QProcess::finished, this, [this] {
        readLines();
        Q_EMIT ended();
    });
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            Q_EMIT ended();
    });
}

XScreenSaverWatch::~XScreenSaverWatch()
{
    process_.disconnect(this);
    process_.kill();
    process_.waitForFinished(1000);
}

void XScreenSaverWatch::start()
{
    if (program_.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY") || process_.state() != QProcess::NotRunning)
        return;
    process_.start(program_, {QStringLiteral("-watch")}, QIODevice::ReadOnly);
}

void XScreenSaverWatch::readLines()
{
    // Lines are "BLANK <date>", "LOCK <date>", "UNBLANK <date>", "RUN <n>", "THROTTLE" ...
    while (process_.canReadLine()) {
        const QByteArray word = process_.readLine().trimmed().split(' ').constFirst();
        if (word == "LOCK")
            Q_EMIT lockChanged(true);
        else if (word == "UNBLANK")
            Q_EMIT lockChanged(false);
    }
}

} // namespace pellow
