#pragma once

#include "platform/UrlOpener.h"

#include <QList>

namespace pellow::test {

// Records what would have been handed to the desktop.
struct RecordingUrlOpener : UrlOpener {
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return works;
    }
    QList<QUrl> opened;
    bool works = true;
};

} // namespace pellow::test
