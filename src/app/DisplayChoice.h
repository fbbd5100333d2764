#pragma once

#include <QString>

namespace pellow {

// Which of Qt's platforms application mode can start on in this session,
// found before Qt starts: without a display Qt would end the process in an
// abort. QT_QPA_PLATFORM, when set, names the candidates; otherwise the X
// server and the Wayland compositor that answer are.
struct DisplayChoice {
    bool found = false;
    // The platform to ask Qt for; empty: Qt's own choice, which works.
    QString platform;
    // Not found: the line that says so.
    QString problem;

    static DisplayChoice forSession();
};

} // namespace pellow
