#pragma once

#include <QObject>
#include <QProcess>

namespace pellow {

// xscreensaver's locks, read from `xscreensaver-command -watch`: xscreensaver
// announces them on no bus. The watch ends when xscreensaver does (or is not
// running); start() runs it again.
class XScreenSaverWatch : public QObject {
    Q_OBJECT
public:
    // program: the xscreensaver-command to run; empty when it is not installed.
    explicit XScreenSaverWatch(QString program, QObject *parent = nullptr);
    ~XScreenSaverWatch() override;

    // Does nothing while a watch runs, or without the program or an X display.
    void start();

Q_SIGNALS:
    void lockChanged(bool locked);
    void ended();

private:
    void readLines();

    QString program_;
    QProcess process_;
};

} // namespace pellow
