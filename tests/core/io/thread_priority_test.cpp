#include "platform/io/ThreadPriority.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__linux__)
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int NicenessOf(pid_t thread) {
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, id_t(thread));
    return errno == 0 ? value : -100;
}

// The thread that asks goes behind; the others, the one that started it among them, do not.
TEST(ThreadPriority, OnlyTheCallingThreadGoesBehind) {
    const int before = NicenessOf(gettid());
    ASSERT_NE(before, -100);
    int inThread = -100, afterInThread = -100;
    std::thread worker([&] {
        inThread = NicenessOf(gettid());
        RunThisThreadInBackground();
        afterInThread = NicenessOf(gettid());
    });
    worker.join();
    EXPECT_EQ(inThread, before);
    EXPECT_EQ(afterInThread, before + 10 < 19 ? before + 10 : 19);
    EXPECT_EQ(NicenessOf(gettid()), before);
    EXPECT_EQ(NicenessOf(getpid()), before);
}

} // namespace
#endif
