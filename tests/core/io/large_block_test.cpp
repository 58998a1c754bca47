#include "platform/io/LargeBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Also in large pages, which start on their own bounds for the system to give them.
class LargeBlockPages : public ::testing::TestWithParam<bool> {};

TEST_P(LargeBlockPages, ZeroFilledAndPopulatingKeepsWhatIsWritten) {
    LargeBlock block;
    constexpr size_t kBytes = 3 * 4096 * 16 + 123;
    ASSERT_TRUE(block.Allocate(kBytes, GetParam()));
    if (GetParam()) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.Data()) % (size_t(2) << 20), 0u);
    }
    ASSERT_EQ(block.Size(), kBytes);
    for (size_t i = 0; i < kBytes; i += 997)
        EXPECT_EQ(block.Data()[i], 0) << i;
    for (size_t i = 0; i < kBytes; ++i)
        block.Data()[i] = uint8_t(i * 31 + 7);
    // Ranges not on page bounds, past the end, and the whole block.
    block.Populate(5000, 70000);
    block.Populate(kBytes - 10, 1 << 20);
    block.Populate(kBytes + 4096, 10);
    block.Populate();
    size_t wrong = 0;
    for (size_t i = 0; i < kBytes; ++i)
        wrong += block.Data()[i] != uint8_t(i * 31 + 7);
    EXPECT_EQ(wrong, 0u);
    LargeBlock moved = std::move(block);
    EXPECT_FALSE(block);
    EXPECT_EQ(moved.Data()[100], uint8_t(100 * 31 + 7));
}

INSTANTIATE_TEST_SUITE_P(PageSizes, LargeBlockPages, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Large" : "Small"; });

} // namespace
