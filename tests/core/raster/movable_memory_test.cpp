/*
 * Checks that a block comes back zeroed at exactly the size asked for, that refused sizes give
 * null, and that a scoped lock raises and then drops the lock count.
 */
#include "platform/raster/MovableMemory.h"

#include <gtest/gtest.h>

TEST(MovableMemory, AllocationIsCheckedZeroedAndSized) {
    EXPECT_EQ(BlockAlloc(0), nullptr);
    EXPECT_EQ(BlockAlloc(kMaxBlockBytes + 1), nullptr);
    // Adding anything to SIZE_MAX wraps to a small number, so this size catches a limit check made
    // after such a sum.
    EXPECT_EQ(BlockAlloc(SIZE_MAX), nullptr);
    HMOVABLE block = BlockAlloc(1064);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(BlockSize(block), 1064u);
    {
        BlockLocker<uint8_t> lock(block);
        ASSERT_TRUE(lock);
        EXPECT_EQ(BlockLockCount(block), 1);
        for (size_t i = 0; i < 1064; ++i)
            ASSERT_EQ(lock.get()[i], 0);
    }
    EXPECT_EQ(BlockLockCount(block), 0);
    BlockFree(block);
    EXPECT_EQ(BlockLock(nullptr), nullptr);
    BlockFree(nullptr);
}
