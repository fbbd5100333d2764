/*
 * Hands the URL to Qt's desktop services and passes back whether that succeeded.
 */
#include "platform/linux/opener/DesktopUrlOpener.h"

#include <QDesktopServices>

namespace pellow {

bool DesktopUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace pellow
