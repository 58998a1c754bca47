#include "platform/io/ThreadPriority.h"

#if defined(__linux__)
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {
// How far behind: a niceness of 10 more gets about a tenth of a processor beside a busy thread of
// the process. Where the system groups a session's or a program's threads (its automatic groups,
// control groups), this orders the program's own threads and leaves its share against other
// programs as it was.
constexpr int kBackgroundNiceness = 10;
} // namespace

void RunThisThreadInBackground() {
#if defined(__linux__)
    // On Linux the niceness is a thread's own; this thread's id names it alone.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (current == -1 && errno != 0)
        return;
    const int wanted = current + kBackgroundNiceness < 19 ? current + kBackgroundNiceness : 19;
    (void)setpriority(PRIO_PROCESS, id_t(gettid()), wanted);
#endif
}
