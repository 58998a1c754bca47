/*
 * Feeds small 32-bit pictures to a MovieFrameStore and checks its byte count after the calls to
 * Keep, then reads pictures back through CopyRows. The order of the Keep calls matters, because a
 * picture shares rows with the one kept just before it. Expected sizes are sums of new rows plus
 * one row table for each kept picture.
 */
#include "documents/MovieFrameStore.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kWidth = 5, kHeight = 4;
constexpr size_t kRowBytes = 20; // 32-bit rows
constexpr size_t kBytes = kRowBytes * kHeight;
constexpr size_t kTable = kHeight * sizeof(const uint8_t*); // each picture's table of its rows

BitmapInfoHeader Header(int height = kHeight) {
    BitmapInfoHeader header;
    header.biWidth = kWidth;
    header.biHeight = height;
    header.biBitCount = 32;
    header.biSizeImage = uint32_t(kRowBytes * size_t(height < 0 ? -height : height));
    return header;
}

std::vector<uint8_t> Picture(uint8_t seed) {
    std::vector<uint8_t> bits(kBytes);
    // Within 80 bytes no value repeats, as 7 has no common factor with 256, so no two rows of a
    // picture are equal. Seeds 1 and 9 differ in every byte, hence in every row.
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = uint8_t(seed + i * 7);
    return bits;
}

std::vector<uint8_t> Copied(const MovieFrameStore& store, size_t entry) {
    std::vector<uint8_t> bits(kBytes);
    // A failed copy leaves the zeros in place, so the caller's comparison fails too.
    EXPECT_TRUE(store.CopyRows(store.entries[entry], bits.data(), bits.size()));
    return bits;
}

TEST(MovieFrameStore, RowsLikeThePictureBeforeAreKeptOnce) {
    MovieFrameStore store;
    const std::vector<uint8_t> first = Picture(1);
    std::vector<uint8_t> second = first;
    // Byte 43 lies in row 2; the other three rows can be shared.
    second[2 * kRowBytes + 3] ^= 0xFF; // one row differs
    const std::vector<uint8_t> third = Picture(9);
    // The same bytes one row apart: a row is shared only with the row at its own place.
    std::vector<uint8_t> shifted(kBytes);
    std::copy(third.begin(), third.end() - kRowBytes, shifted.begin() + kRowBytes);
    std::copy(third.end() - kRowBytes, third.end(), shifted.begin());

    ASSERT_TRUE(store.Keep(0, 0.0, Header(), first.data(), kBytes, 1000));
    EXPECT_EQ(store.KeptBytes(), kBytes + kTable);
    ASSERT_TRUE(store.Keep(1, 0.04, Header(), second.data(), kBytes, 1000));
    EXPECT_EQ(store.KeptBytes(), kBytes + kRowBytes + 2 * kTable);
    // Row 2 equals that of entry 0 but is compared with entry 1, so it is stored again: 20 more
    // bytes and a table.
    ASSERT_TRUE(store.Keep(2, 0.08, Header(), first.data(), kBytes, 1000));
    EXPECT_EQ(store.KeptBytes(), kBytes + 2 * kRowBytes + 3 * kTable) << "only the row that changed back";
    ASSERT_TRUE(store.Keep(3, 0.12, Header(), third.data(), kBytes, 1000));
    ASSERT_TRUE(store.Keep(4, 0.16, Header(), shifted.data(), kBytes, 1000));
    // Neither of the last two pictures shares a row, so each adds its full 80 bytes.
    EXPECT_EQ(store.KeptBytes(), 3 * kBytes + 2 * kRowBytes + 5 * kTable);

    ASSERT_EQ(store.entries.size(), 5u);
    EXPECT_EQ(Copied(store, 0), first);
    EXPECT_EQ(Copied(store, 1), second);
    EXPECT_EQ(Copied(store, 2), first);
    EXPECT_EQ(Copied(store, 3), third);
    EXPECT_EQ(Copied(store, 4), shifted);
    EXPECT_EQ(store.entries[1].frame, 1);
    EXPECT_DOUBLE_EQ(store.entries[1].position, 0.04);
    EXPECT_EQ(store.entries[4].header.biHeight, kHeight);
}

TEST(MovieFrameStore, TheLimitCountsNewRowsAndEveryTable) {
    MovieFrameStore store;
    const std::vector<uint8_t> first = Picture(1);
    std::vector<uint8_t> second = first;
    second[0] ^= 1;
    // One byte short of the rows plus the table: the refused picture must leave no entry behind.
    ASSERT_FALSE(store.Keep(0, 0.0, Header(), first.data(), kBytes, kBytes + kTable - 1));
    EXPECT_TRUE(store.entries.empty());
    const size_t limit = kBytes + kRowBytes + 3 * kTable;
    ASSERT_TRUE(store.Keep(0, 0.0, Header(), first.data(), kBytes, limit));
    ASSERT_TRUE(store.Keep(1, 0.0, Header(), first.data(), kBytes, limit)) << "nothing new but the table";
    // Row 0 is new, which brings the total exactly to the limit; reaching it is still allowed.
    ASSERT_TRUE(store.Keep(2, 0.0, Header(), second.data(), kBytes, limit));
    ASSERT_FALSE(store.Keep(3, 0.0, Header(), first.data(), kBytes, limit)) << "no room for its table";
    ASSERT_TRUE(store.Keep(3, 0.0, Header(), Picture(5).data(), kBytes, 1000 + limit));
    EXPECT_EQ(store.entries.size(), 4u);
    EXPECT_EQ(Copied(store, 2), second);
    // A picture of another shape shares nothing; one that does not fit the room is not copied.
    const size_t before = store.KeptBytes();
    // Two rows of 20 bytes and two pointers are added, although the bytes come from a picture kept
    // earlier.
    ASSERT_TRUE(store.Keep(4, 0.0, Header(2), first.data(), 2 * kRowBytes, 10000));
    EXPECT_EQ(store.KeptBytes(), before + 2 * kRowBytes + 2 * sizeof(const uint8_t*));
    std::vector<uint8_t> small(kBytes - 1);
    EXPECT_FALSE(store.CopyRows(store.entries[0], small.data(), small.size()));
}

} // namespace
