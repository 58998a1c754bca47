#include "platform/io/ThreadPriority.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__linux__)
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int NicenessOf(pid_t thread) {
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, id_t(thread));
    return errno == 0 ? value : -100;
}

// The thread that asks goes behind, by idle scheduling (or, where that is refused, a niceness of 10
// more); the others, the one that started it among them, do not.
TEST(ThreadPriority, OnlyTheCallingThreadGoesBehind) {
    const int before = NicenessOf(gettid());
    ASSERT_NE(before, -100);
    const int policy = sched_getscheduler(0);
    ASSERT_NE(policy, SCHED_IDLE);
    int inThread = -100, afterInThread = -100, policyAfter = -1;
    std::thread worker([&] {
        inThread = NicenessOf(gettid());
        RunThisThreadInBackground();
        afterInThread = NicenessOf(gettid());
        policyAfter = sched_getscheduler(0);
    });
    worker.join();
    EXPECT_EQ(inThread, before);
    EXPECT_TRUE(policyAfter == SCHED_IDLE || afterInThread == (before + 10 < 19 ? before + 10 : 19))
        << "policy " << policyAfter << ", niceness " << afterInThread;
    EXPECT_EQ(sched_getscheduler(0), policy);
    EXPECT_EQ(NicenessOf(gettid()), before);
    EXPECT_EQ(NicenessOf(getpid()), before);
}

} // namespace
#endif
