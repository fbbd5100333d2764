/*
 * Works out how many connections the listener may hold: the soft descriptor limit, less what the
 * rest of the process has open, less the spare. readLimit() counts on its first call and when the
 * limit has changed; accepted(), exhausted() and recount() correct the count in between, and
 * connectionLimit() only does the sum.
 */
#include "peer/tcp/DescriptorBudget.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace pellow {

namespace {

long currentLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > LONG_MAX)
        return 0;
    return long(limit.rlim_cur);
}

// Open descriptors numbered under the limit (only those count against it);
// -1 when they cannot be listed.
long openBelow(long limit)
{
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return -1;
    // Listing the folder opens a descriptor of its own, gone again after closedir(), so it is left
    // out.
    const int own = ::dirfd(folder);
    long open = 0;
    while (const dirent *entry = ::readdir(folder)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && fd != own && fd < limit)
            ++open;
    }
    ::closedir(folder);
    return open;
}

} // namespace

void DescriptorBudget::readLimit(int held)
{
    const long limit = currentLimit();
    if (counted_ && limit == limit_)
        return;
    limit_ = limit;
    counted_ = true;
    recount(held);
}

void DescriptorBudget::accepted(int descriptor, int held)
{
    // Descriptors are handed out lowest first: every number under this one is taken.
    if (limit_ > 0 && descriptor >= limit_ - spareDescriptors)
        recount(held);
}

void DescriptorBudget::exhausted(int held)
{
    // With a limit of 1024 and 900 held, others_ becomes 124 and connectionLimit() gives 868.
    others_ = std::max(0L, limit_ - held);
}

int DescriptorBudget::connectionLimit() const
{
    if (limit_ <= 0)
        return INT_MAX;
    return int(std::clamp(limit_ - others_ - spareDescriptors, 0L, long(INT_MAX)));
}

void DescriptorBudget::recount(int held)
{
    if (limit_ <= 0)
        return;
    const long open = openBelow(limit_);
    // When the listing failed, the previous count stands.
    if (open >= 0)
        others_ = std::max(0L, open - held);
}

} // namespace pellow
