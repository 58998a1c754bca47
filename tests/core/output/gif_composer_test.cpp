#include "output/GifComposer.h"

#include "TestSupport.h"
#include "output/LzwEncoder.h"

#include <gtest/gtest.h>

using testing_support::Bytes;
using testing_support::TempDir;

namespace {

// One frame: graphic control (disposal, transparent index or -1), descriptor, 8-bit LZW data.
void PutFrame(Bytes& b, LzwEncoder& lzw, int disposal, int transparent, int left, int top, int width,
              int height, uint8_t index) {
    b.u8(0x21).u8(0xF9).u8(4).u8(unsigned(disposal << 2) | (transparent >= 0 ? 1u : 0u)).u16(10);
    b.u8(transparent >= 0 ? unsigned(transparent) : 0).u8(0);
    b.u8(0x2C).u16(unsigned(left)).u16(unsigned(top)).u16(unsigned(width)).u16(unsigned(height)).u8(0);
    b.u8(8);
    const std::vector<uint8_t> pixels(size_t(width) * size_t(height), index);
    lzw.Encode(pixels.data(), width, width, height, b.data);
    b.u8(0);
}

TEST(GifComposer, DrawsEachFrameAfterTheDisposalOfTheOneBefore) {
    LzwEncoder lzw;
    ASSERT_TRUE(lzw.Allocate());
    Bytes b;
    for (char c : {'G', 'I', 'F', '8', '9', 'a'})
        b.u8(uint8_t(c));
    b.u16(4).u16(2).u8(0xF7).u8(0).u8(0); // 4 x 2, global table of 256
    for (int i = 0; i < 256; ++i)
        b.u8(unsigned(i)).u8(unsigned(i * 2)).u8(unsigned(i * 3));
    PutFrame(b, lzw, 1, -1, 0, 0, 4, 2, 1); // kept: the whole screen 1
    PutFrame(b, lzw, 3, -1, 1, 0, 2, 1, 2); // restored to what was before it
    PutFrame(b, lzw, 2, -1, 0, 1, 2, 1, 3); // cleared after it
    PutFrame(b, lzw, 0, 0, 3, 1, 1, 1, 0);  // transparent: draws nothing
    b.u8(0x3B);
    TempDir dir;
    const std::string path = dir.File("d.gif");
    testing_support::WriteFileBytes(path, b.data);

    ComposedScreen screen(4, 2);
    ASSERT_TRUE(ComposeGifFile(path, screen));
    const uint32_t one = ComposedScreen::Drawn(1, 2, 3);
    const uint32_t expected[2][4] = {{one, one, one, one}, {0, 0, one, one}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(screen.At(x, y), expected[y][x]) << x << "," << y;

    // A file cut short, or not a GIF, is refused.
    std::vector<uint8_t> cut(b.data.begin(), b.data.begin() + 800);
    testing_support::WriteFileBytes(path, cut);
    ComposedScreen other(4, 2);
    EXPECT_FALSE(ComposeGifFile(path, other));
    testing_support::WriteFileBytes(path, {'B', 'M', 0, 0});
    EXPECT_FALSE(ComposeGifFile(path, other));
}

} // namespace
