#pragma once

#include <QUrl>

namespace pellow {

// Hands a web address or a file to the desktop's default application.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when no application could be started for it.
    virtual bool open(const QUrl &url) = 0;
};

} // namespace pellow
