#pragma once

#include <QByteArray>
#include <QString>

namespace pellow {

// Where this user's running Pellow is found: a lock that the running instance
// holds for its whole life, and the control socket beside it, both in the
// user's runtime directory.
struct InstanceChannel {
    QString lockPath;
    QString socketPath;

    // In $XDG_RUNTIME_DIR (or Qt's private fallback when it is not set).
    static InstanceChannel forUser();

    // The commands of the control socket and of the D-Bus interface.
    static constexpr const char kShowPopover[] = "ShowPopover";
    static constexpr const char kSwitch[] = "Switch";
    static constexpr const char kRelease[] = "Release";
    static constexpr const char kStatus[] = "Status";

    // Some process holds the lock.
    bool isLockHeld() const;

    struct Reply {
        enum class Outcome { answered, notRunning, notAnswering };
        Outcome outcome;
        QByteArray text;
    };
    // Sends one command to the running instance and reads its answer. Waits a
    // little for an instance that holds the lock but is still starting.
    Reply ask(const QByteArray &command) const;
};

} // namespace pellow
