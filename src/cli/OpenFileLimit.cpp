#include "cli/OpenFileLimit.h"

#include <algorithm>
#include <sys/resource.h>

namespace {

// Descriptors a job may hold at its peak: an analysis and a render at once, each a child with
// its pipes and start-up pipe, plus the thread's event-loop wake-up.
constexpr qint64 descriptorsPerJob = 16;
// Standard streams, the interrupt pipe, libraries, the report and settings files.
constexpr qint64 reservedDescriptors = 64;

} // namespace

namespace OpenFileLimit {

qint64 raiseToHard()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return -1;
    }
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? qint64(1) << 30 : qint64(limit.rlim_cur);
}

int jobsWithin(qint64 limit)
{
    return int(std::clamp<qint64>((limit - reservedDescriptors) / descriptorsPerJob, 1, 1 << 20));
}

} // namespace OpenFileLimit
