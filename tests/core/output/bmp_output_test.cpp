/*
 * Writes bitmaps with WriteBmpFile, reads the files back as raw bytes and checks the fields at
 * their fixed offsets. A file consists of a 14-byte file header, a 40-byte info header, the
 * palette entries asked for and then the rows. A failed write must leave nothing behind in the
 * directory.
 */
#include "output/BmpOutput.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace {

// Assembles the value byte by byte, so the result depends neither on the host's byte order nor on
// alignment.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

BitmapInfoHeader Header(int width, int height, int bits) {
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = uint16_t(bits);
    h.biXPelsPerMeter = 3780;
    h.biClrUsed = 99; // always written as 0
    h.biClrImportant = 5;
    // Needs width, height and depth already set, because it derives biSizeImage from them.
    EXPECT_TRUE(ComputeSizeImage(h));
    return h;
}

TEST(BmpOutput, LayoutOfTheTwoKinds) {
    struct Case {
        int width, height, bits, entries;
        uint32_t fileSize, offBits;
    };
    // At 8 bits, 54 + 256 * 4 = 1078 bytes precede 100 * 100 pixels. At 24 bits, a row of 3 pixels
    // takes 9 bytes, padded to 12, so two rows make 54 + 24 = 78.
    for (const Case& c : {Case{100, 100, 8, 256, 11078, 1078}, Case{3, 2, 24, 0, 78, 54}}) {
        TempDir dir;
        const BitmapInfoHeader header = Header(c.width, c.height, c.bits);
        std::vector<uint8_t> bits(header.biSizeImage);
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = uint8_t(i * 7 + 1);
        Palette palette;
        // The fourth byte varies with the index, so entry 10 must hold 255 - 10 = 245 in the file.
        for (int i = 0; i < 256; ++i)
            palette[i] = RgbQuad{uint8_t(i), 1, 2, uint8_t(255 - i)};
        ASSERT_TRUE(WriteBmpFile(dir.File("out.bmp"), header, palette, bits.data(), c.entries));
        const auto file = ReadFileBytes(dir.File("out.bmp"));
        ASSERT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(Le32(file, 2), c.fileSize);
        EXPECT_EQ(Le32(file, 6), 0u) << "reserved";
        EXPECT_EQ(Le32(file, 10), c.offBits);
        EXPECT_EQ(Le32(file, 14), 40u);
        EXPECT_EQ(Le32(file, 18), uint32_t(c.width));
        EXPECT_EQ(Le32(file, 22), uint32_t(c.height));
        EXPECT_EQ(file[28], c.bits);
        EXPECT_EQ(Le32(file, 34), header.biSizeImage);
        EXPECT_EQ(Le32(file, 38), 3780u);
        EXPECT_EQ(Le32(file, 46), 0u) << "colours used";
        EXPECT_EQ(Le32(file, 50), 5u) << "important colours as given";
        if (c.entries) {
            EXPECT_EQ(file[54 + 4 * 10 + 3], 245) << "reserved bytes of the palette as they are";
        }
        EXPECT_TRUE(std::equal(bits.begin(), bits.end(), file.begin() + c.offBits));
    }
}

TEST(BmpOutput, UnwritableTargetFailsAndLeavesNothing) {
    TempDir dir;
    const BitmapInfoHeader header = Header(2, 2, 24);
    std::vector<uint8_t> bits(header.biSizeImage);
    // The directory "missing" does not exist, so the file cannot be created. With 0 entries no
    // palette is needed and null is passed.
    EXPECT_FALSE(WriteBmpFile(dir.File("missing/out.bmp"), header, nullptr, bits.data(), 0));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

} // namespace
