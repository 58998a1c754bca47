// The save's thread budget: grants never hold more helpers than it has, what one gives back
// another can take, one thread hands out none, and the default follows the processors this
// process may run on rather than the machine's. The work bytes let a frame in while it fits, and
// past them only where told to.

#include "platform/io/ThreadBudget.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

TEST(ThreadBudget, GrantsShareTheHelpersAndGiveThemBack) {
    ThreadBudget::Set(4);
    {
        ThreadGrant a(3);
        ThreadGrant b(3);
        EXPECT_EQ(a.Count(), 3);
        EXPECT_EQ(b.Count(), 1);
        EXPECT_EQ(ThreadGrant(1).Count(), 0);
        a.Shrink(1);
        EXPECT_EQ(ThreadBudget::Free(), 2);
        EXPECT_EQ(b.Grow(5), 3);
        ThreadGrant moved = std::move(b);
        EXPECT_EQ(moved.Count(), 3);
        EXPECT_EQ(b.Count(), 0);
    }
    EXPECT_EQ(ThreadBudget::Free(), 4);
    ThreadBudget::Set(1);
    EXPECT_EQ(ThreadGrant(2).Count(), 0);
    ThreadBudget::Set(0);
}

#if defined(__linux__)
TEST(ThreadBudget, TheDefaultIsTheProcessorsThisProcessMayUse) {
    ThreadBudget::Set(0);
    int seen = 0, usable = 0;
    // Affinity is a thread's own: a thread limited to two processors sees two.
    std::thread limited([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
            if (CPU_ISSET(cpu, &set)) {
                CPU_SET(cpu, &two);
                ++kept;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
        usable = CPU_COUNT(&two);
        seen = ThreadBudget::Threads();
    });
    limited.join();
    EXPECT_EQ(seen, usable);
}
#endif

TEST(WorkBytes, FramesFitOrGoAlone) {
    const size_t limit = WorkBytes::kWorkBytes;
    WorkBytes a, b;
    EXPECT_FALSE(a.TryTake(limit + 1, false));
    EXPECT_TRUE(a.TryTake(limit + 1, true)) << "alone, a frame past the limit goes";
    EXPECT_FALSE(b.TryTake(1, true)) << "nothing more beside it";
    a.Release();
    EXPECT_TRUE(b.TryTake(limit / 2, false));
    EXPECT_TRUE(a.TryTake(limit / 2, false));
    EXPECT_FALSE(a.TryTake(1, true));
    a.Take(limit);
    EXPECT_EQ(WorkBytes::Held(), 2 * limit);
    a.Release();
    b.Release();
    EXPECT_EQ(WorkBytes::Held(), 0u);
}
