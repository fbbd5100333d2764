/*
 * Creates the Qt HTTP fetcher behind an exported, unmangled function that returns it as a plain
 * HttpFetch.
 */
#include "platform/linux/http/HttpModuleEntry.h"

#include "platform/linux/http/QtHttpFetch.h"

extern "C" __attribute__((visibility("default"))) pellow::HttpFetch *pellow_make_http_fetch(pellow::Clock &clock,
                                                                                            const QString &userAgent)
{
    // Ownership passes to the caller; nothing here keeps the pointer.
    return new pellow::QtHttpFetch(clock, userAgent);
}
