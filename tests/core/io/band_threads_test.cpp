// The helper threads kept for mapping frames in parts: every part of every round runs exactly
// once, with its own index, whatever the counts before it were.

#include "platform/io/BandThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <vector>

TEST(BandThreads, EveryPartOfEveryRoundRunsOnce) {
    BandThreads helpers;
    // Growing, shrinking and single-part rounds, so that helpers started late and helpers left out
    // of a round are both met.
    const int counts[] = {1, 4, 2, 8, 3, 1, 6, 6, 12, 2};
    for (int round = 0; round < 200; ++round) {
        const int parts = counts[round % std::size(counts)];
        std::vector<std::atomic<int>> runs(size_t(parts) + 1);
        ASSERT_TRUE(helpers.Run(parts, [&](int t) { runs[size_t(t)].fetch_add(1); }));
        for (int t = 0; t < parts; ++t)
            ASSERT_EQ(runs[size_t(t)].load(), 1) << "round " << round << " part " << t;
        ASSERT_EQ(runs[size_t(parts)].load(), 0) << "round " << round;
    }
}

// Memory that runs out in a part, on a helper or on the calling thread, fails that round only:
// every other part still runs, and the next round is whole again.
TEST(BandThreads, PartOutOfMemoryFailsTheRoundAlone) {
    ThreadBudget::Set(4);
    BandThreads helpers;
    for (const int failing : {0, 2, 3}) {
        std::vector<std::atomic<int>> runs(4);
        const bool whole = helpers.Run(4, [&](int t) {
            runs[size_t(t)].fetch_add(1);
            if (t == failing)
                throw std::bad_alloc();
        });
        EXPECT_FALSE(whole) << "part " << failing;
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(runs[size_t(t)].load(), 1) << "part " << t;
        EXPECT_TRUE(helpers.Run(4, [](int) {}));
    }
    ThreadBudget::Set(0);
}
