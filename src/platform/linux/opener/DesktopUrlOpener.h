#pragma once

#include "platform/UrlOpener.h"

namespace pellow {

// Opens through QDesktopServices: xdg-open, or the desktop portal inside a sandbox.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override;
};

} // namespace pellow
