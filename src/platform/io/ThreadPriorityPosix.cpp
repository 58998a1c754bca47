#include "platform/io/ThreadPriority.h"

#if defined(__linux__)
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {
// Where idle scheduling is refused: a niceness of 10 more gets about a tenth of a processor beside a
// busy thread of the process.
constexpr int kBackgroundNiceness = 10;
} // namespace

void RunThisThreadInBackground() {
#if defined(__linux__)
    // Idle scheduling: the thread runs on a processor nothing else of the program wants, and a
    // thread that wakes (a decoding thread whose next frame is due) takes the processor from it at
    // once, where a niceness lets the running thread finish its slice first (decoding beside four
    // such threads took 1.4 times as long). Where the system groups a session's or a program's
    // threads (its automatic groups, control groups), this orders the program's own threads; beside
    // other busy programs the bulk work gets less than its share. The policy is a thread's own.
    sched_param none{};
    if (sched_setscheduler(0, SCHED_IDLE, &none) == 0)
        return;
    // On Linux the niceness is a thread's own too; this thread's id names it alone.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (current == -1 && errno != 0)
        return;
    const int wanted = current + kBackgroundNiceness < 19 ? current + kBackgroundNiceness : 19;
    (void)setpriority(PRIO_PROCESS, id_t(gettid()), wanted);
#endif
}
