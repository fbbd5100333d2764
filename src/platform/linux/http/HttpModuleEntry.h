#pragma once

#include "platform/HttpFetch.h"

// The one symbol of the download module (libpellow-http.so), which holds Qt
// Network. It makes an HttpFetch on the given clock, owned by the caller; the
// clock outlives it.
extern "C" pellow::HttpFetch *pellow_make_http_fetch(pellow::Clock &clock, const QString &userAgent);

namespace pellow {
inline constexpr char kHttpModuleEntry[] = "pellow_make_http_fetch";
} // namespace pellow
